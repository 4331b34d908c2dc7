// Whether an annual goal is specific and measurable: five criteria, each a pattern on the
// lower-cased text.

export const GOAL_CRITERIA = ['timeframe', 'condition', 'behavior', 'criterion', 'measurement'] as const;
export type GoalCriterion = (typeof GOAL_CRITERIA)[number];

const PATTERNS: Record<GoalCriterion, RegExp[]> = {
  timeframe: [
    /\b(by|within|in)\s+(the end of|[a-z]+\s+\d{4}|\d{1,2}\/\d{1,2}|\d+\s+(weeks|months)|(january|february|march|april|may|june|july|august|september|october|november|december))/,
    /\bannual review\b/,
  ],
  condition: [/\b(given|when (given|presented|provided)|with (the use of|access to|a )|during|after)\b/],
  behavior: [/\bwill\s+\w+/],
  criterion: [/\d+\s*(%|percent|out of|of \d+|trials|consecutive|times|minutes|words|correct)/],
  measurement: [
    /\b(as measured by|measured by|data collection|probes?|work samples?|observation|running records?|rubric|checklist|curriculum-based)\b/,
  ],
};

export const GOAL_CHECK_HINTS: Record<GoalCriterion, string> = {
  timeframe: 'Add when the goal should be met (e.g. "By May 2027").',
  condition: 'Add the condition or support (e.g. "given a visual schedule").',
  behavior: 'Describe an observable behavior after "will".',
  criterion: 'Add a measurable criterion (e.g. "80% accuracy in 4 of 5 trials").',
  measurement: 'Say how it will be measured (e.g. "as measured by weekly probes").',
};

export interface GoalCheck {
  score: number;
  missing: GoalCriterion[];
}

export function checkGoal(text: string): GoalCheck {
  const lower = text.toLowerCase();
  const missing = GOAL_CRITERIA.filter((criterion) => !PATTERNS[criterion].some((pattern) => pattern.test(lower)));
  return { score: 5 - missing.length, missing };
}

/** The check runs only on a goal of more than ten characters. */
export const goalCheckable = (text: string) => text.trim().length > 10;

export function scoreTone(score: number): 'success' | 'warning' | 'danger' {
  if (score === 5) return 'success';
  return score >= 3 ? 'warning' : 'danger';
}

export const criterionMet = (criterion: GoalCriterion) => `${criterion[0].toUpperCase()}${criterion.slice(1)} ✓`;
