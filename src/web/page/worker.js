// The error count's worker: its own instance of the page's compiled
// module (each job brings it) counts the runs in parts and reports after
// each part.
const partRuns = 2000;
let counter = null;
onmessage = async (event) => {
  const job = event.data;
  if (!counter) counter = await pskModule(job.module);
  if (job.curve) return countCurve(counter, job);
  job.values.forEach((value, row) => counter._psk_set_value(row, value));
  counter._psk_set_decision(job.decision);
  let done = 0, decided = 0, errors = 0, symbols = 0, squares = 0;
  const started = performance.now();
  while (done < job.runs) {
    const runs = Math.min(partRuns, job.runs - done);
    counter._psk_count(runs, (job.seed + done) >>> 0);
    symbols += counter._psk_counted(1);
    decided += counter._psk_counted(2);
    errors += counter._psk_counted(3);
    squares += counter._psk_counted(4);
    done += runs;
    postMessage({ id: job.id, done, runs: job.runs });
  }
  postMessage({ id: job.id, done, runs: job.runs, finished: true, symbols, decided, errors,
                squares,
                seconds: (performance.now() - started) / 1000 });
};
