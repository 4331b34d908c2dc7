// The fixed vocabulary of IEP drafting: section types with their labels and templates, goal
// areas, and how long a draft lives by default.

export const IEP_SECTION_TYPES = [
  'plaafp',
  'annual_goal',
  'objectives',
  'accommodations',
  'modifications',
  'services',
  'transition',
  'progress_report',
  'parent_summary',
] as const;
export type IepSectionType = (typeof IEP_SECTION_TYPES)[number];

export const IEP_SECTION_LABELS: Record<IepSectionType, string> = {
  plaafp: 'Present levels (PLAAFP)',
  annual_goal: 'Measurable annual goal',
  objectives: 'Short-term objectives / benchmarks',
  accommodations: 'Accommodations',
  modifications: 'Modifications',
  services: 'Services & minutes',
  transition: 'Transition plan',
  progress_report: 'Progress report narrative',
  parent_summary: 'Plain-language summary for family',
};

export const IEP_TEMPLATES: Partial<Record<IepSectionType, string>> = {
  plaafp:
    'Strengths: [what the student does well]\n\n' +
    'Current performance: Based on [assessment/data source] on [date], [STUDENT] currently [measurable baseline].\n\n' +
    'Impact of disability: [How the disability affects involvement and progress in the general education curriculum].\n\n' +
    'Family input: [Family priorities and concerns].',
  annual_goal:
    'By [date], when given [condition], [STUDENT] will [observable behavior] with [criterion, e.g. 80% accuracy] across [number] consecutive [sessions/probes], as measured by [method].',
  objectives:
    '1. By [date], [STUDENT] will … with [criterion].\n' +
    '2. By [date], [STUDENT] will … with [criterion].\n' +
    '3. By [date], [STUDENT] will … with [criterion].',
  progress_report:
    'Goal: [goal]\n' +
    'Progress: [Making sufficient progress / Not yet making sufficient progress / Goal met]\n' +
    'Data: [summary of data points]\n' +
    'Next steps: [instructional changes or supports]',
};

export type DraftKind = 'iep' | 'progress_report';

export const INITIAL_SECTIONS: Record<DraftKind, IepSectionType[]> = {
  iep: ['plaafp', 'annual_goal', 'objectives', 'accommodations'],
  progress_report: ['progress_report', 'parent_summary'],
};

export const GOAL_AREAS = [
  'reading',
  'writing',
  'math',
  'communication',
  'social_emotional',
  'behavior',
  'adaptive_daily_living',
  'fine_motor',
  'gross_motor',
  'executive_function',
  'vocational',
  'self_advocacy',
] as const;
export type GoalArea = (typeof GOAL_AREAS)[number];

export const GOAL_AREA_LABELS: Record<GoalArea, string> = {
  reading: 'Reading',
  writing: 'Writing',
  math: 'Math',
  communication: 'Communication / speech',
  social_emotional: 'Social-emotional',
  behavior: 'Behavior',
  adaptive_daily_living: 'Adaptive / daily living',
  fine_motor: 'Fine motor',
  gross_motor: 'Gross motor',
  executive_function: 'Executive function',
  vocational: 'Vocational',
  self_advocacy: 'Self-advocacy',
};

export const DEFAULT_DRAFT_RETENTION_DAYS = 90;
