// Where the time of one "/signups" load goes, read from Chromium itself: the requests the page made
// (Resource Timing, in the order they started) beside the moment every card showed, and a CPU
// profile of the load summed by function, so that waterfalls and rendering work can be told apart.

/** Requests of the current document: path, start and end in ms since navigation start. */
export async function requestsOf(page) {
  return page.evaluate(() => performance.getEntriesByType('resource').map((e) => {
    const url = new URL(e.name);
    return { path: (url.pathname + url.search).slice(0, 90), start: e.startTime, end: e.responseEnd };
  }));
}

/** Prints the requests of one load as a table, beside the moment every card was drawn. */
export function printWaterfall(label, requests, drawnMs) {
  console.log(`\n${label}: requests in the order they started (ms since navigation), every card drawn at ${drawnMs.toFixed(0)}`);
  console.log('| request | start | end |');
  console.log('|---|---:|---:|');
  // The application's own files, fetched in bursts, are shown one line per burst.
  const rows = [];
  for (const r of requests) {
    const last = rows.at(-1);
    if (r.path.startsWith('/assets/') && last?.assets) {
      last.count += 1;
      last.end = Math.max(last.end, r.end);
    } else rows.push(r.path.startsWith('/assets/') ? { ...r, assets: true, count: 1 } : r);
  }
  for (const r of rows) {
    const path = r.assets ? `${r.count} application file(s) from /assets/` : r.path.replace(/\|/g, '%7C');
    console.log(`| ${path} | ${r.start.toFixed(0)} | ${r.end.toFixed(0)} |`);
  }
}

/**
 * Runs `load` under Chromium's CPU profiler and answers the busiest functions by self time, with
 * the profile's total sampled time and its idle share.
 */
export async function profileOf(page, load, top = 15) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  await load();
  const { profile } = await cdp.send('Profiler.stop');
  await cdp.detach();
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  const deltas = profile.timeDeltas;
  profile.samples.forEach((id, i) => {
    const node = byId.get(id);
    const f = node.callFrame;
    const file = f.url ? f.url.split('/').pop() : '';
    const name = `${f.functionName || '(anonymous)'} ${file}${f.url ? `:${f.lineNumber + 1}` : ''}`;
    self.set(name, (self.get(name) ?? 0) + (deltas[i] ?? 0) / 1000);
  });
  const total = [...self.values()].reduce((a, b) => a + b, 0);
  const rows = [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, top);
  return { total, idle: self.get('(idle) ') ?? 0, rows };
}

export function printProfile(label, { total, idle, rows }) {
  console.log(`\n${label}: CPU profile, ${total.toFixed(0)} ms sampled, ${idle.toFixed(0)} ms idle; busiest functions by self time`);
  console.log('| function | self ms |');
  console.log('|---|---:|');
  for (const [name, ms] of rows) console.log(`| ${name.replace(/\|/g, '/')} | ${ms.toFixed(1)} |`);
}

/**
 * Runs `load` under a Chromium trace and answers the main thread's time by kind of work: script,
 * style, layout, paint and the rest, from the renderer's top-level tasks.
 */
export async function timelineOf(browser, page, load) {
  await browser.startTracing(page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline'] });
  await load();
  const events = JSON.parse((await browser.stopTracing()).toString('utf8')).traceEvents;
  const main = events.find((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain');
  const onMain = events.filter((e) => e.pid === main.pid && e.tid === main.tid && e.ph === 'X');
  const kinds = {
    script: ['FunctionCall', 'EvaluateScript', 'v8.compile', 'TimerFire', 'EventDispatch', 'RunMicrotasks', 'v8.evaluateModule', 'FireAnimationFrame', 'v8.run'],
    style: ['UpdateLayoutTree', 'RecalculateStyles', 'ParseAuthorStyleSheet'],
    layout: ['Layout'],
    paint: ['Paint', 'PrePaint', 'Layerize', 'UpdateLayer', 'CompositeLayers', 'Commit'],
    gc: ['MinorGC', 'MajorGC', 'V8.GCScavenger', 'V8.GCFinalizeMC'],
  };
  const sums = { script: 0, style: 0, layout: 0, paint: 0, gc: 0, tasks: 0 };
  for (const e of onMain) {
    const ms = (e.dur ?? 0) / 1000;
    if (e.name === 'RunTask') sums.tasks += ms;
    for (const [kind, names] of Object.entries(kinds)) if (names.includes(e.name)) sums[kind] += ms;
  }
  return sums;
}

export function printTimeline(label, sums) {
  console.log(`\n${label}: main thread ms by kind (nested work counted in each kind it is under)`);
  console.log(`| all tasks | script | style | layout | paint | gc |\n|---:|---:|---:|---:|---:|---:|`);
  console.log(`| ${['tasks', 'script', 'style', 'layout', 'paint', 'gc'].map((k) => sums[k].toFixed(0)).join(' | ')} |`);
}
