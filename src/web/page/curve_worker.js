// The curve's job in the count's worker: every point of the Eb/N0 range
// counted in parts, the progress after each part, and after each point
// every point's row so far ("NAME=TEXT" lines, the sweep table's).
function countCurve(module, job) {
  job.values.forEach((value, row) => module._psk_set_value(row, value));
  const points = module.ccall("psk_curve_begin", "number", ["string", "number", "number", "number"],
                              [job.range, job.decision, job.runs, job.seed]);
  if (points === 0) {
    postMessage({ id: job.id, finished: true, problem: module.UTF8ToString(module._psk_curve_problem()) });
    return;
  }
  const total = points * job.runs;
  let done = 0;
  for (let point = 0; point < points; ++point) {
    for (let first = 0; first < job.runs; first += partRuns) {
      const runs = Math.min(partRuns, job.runs - first);
      module._psk_curve_count(point, first, runs);
      done += runs;
      postMessage({ id: job.id, done, runs: total });
    }
    const rows = [];
    for (let p = 0; p < points; ++p) rows.push(module.UTF8ToString(module._psk_curve_row(p)));
    postMessage({ id: job.id, done, runs: total, finished: point === points - 1, rows });
  }
}
