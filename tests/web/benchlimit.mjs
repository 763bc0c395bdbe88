// The limits a page benchmark states: each figure is printed with its limit
// and whether it is within; a run by hand past any limit ends with exit
// code 1 (set, not thrown, so that the benchmark still cleans up).
const over = [];

// "(limit 100 ms, within)" or "(limit 100 ms, OVER)", for the figure's line.
export function limit(what, value, max, unit = 'ms') {
  const within = value <= max;
  if (!within) over.push(`${what}: ${value} ${unit}, limit ${max} ${unit}`);
  return `(limit ${max} ${unit}, ${within ? 'within' : 'OVER'})`;
}

// At the benchmark's end: names every figure past its limit.
export function endLimits() {
  for (const line of over) console.error(`FAILED ${line}`);
  if (over.length > 0) process.exitCode = 1;
}
