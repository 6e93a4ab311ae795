#!/usr/bin/env node
// Builds the display-rule cases, asks Grafana's own library for the answers and
// writes both as fixtures (tests/fixtures/grafana_oracle/{cases,answers}.jsonl).
//
//   node tools/oracle-cases/make-fixtures.cjs /path/to/grafana-oracle
//
// The oracle directory needs its npm dependencies installed (see its README);
// copy it somewhere writable first. Dates are answered in UTC (TZ=UTC), which is
// how the tests run the client's rules too.
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');

const oracleDir = process.argv[2];
if (!oracleDir) {
  console.error('usage: make-fixtures.cjs <grafana-oracle directory>');
  process.exit(2);
}
const outDir = path.join(__dirname, '..', '..', 'tests', 'fixtures', 'grafana_oracle');

const cases = [];
let n = 0;
function add(c) { cases.push({ id: `${c.fn}-${++n}`, ...c }); }
// JSON cannot carry these; the oracle revives the strings.
const NUM = (v) => (typeof v !== 'number' || Number.isFinite(v) ? v : String(v));

// ---- value formats ----
const units = [undefined, '', 'none', 'short', 'percent', 'degree', 'ppm', 'amp', 'pressurepsi', 'celsius',
  'fahrenheit', 'farenheit', 's', 'h', 'dthms', 'cpm', 'percentunit', 'bool', 'currencyUSD', 'kwatt',
  'prefix:$', 'suffix: kg', 'suffix:kg', ':x', 'currency:USD', 'bytes'];
const values = [0, 1, -1, 0.5, 0.25, 12.5, 21.46, 45, 60, 90, 99.99, 999, 1000, 1500, 3600, 3723, 86400,
  999999, 1e6, 1.5e9, 123456789, 1e21, 1e-7, 5e-7, 0.0005, 0.0012345, 3.14159, -0.5, -2500, -90, 1234.5,
  NaN, Infinity, -Infinity];
for (const unit of units) {
  for (const value of values) {
    for (const decimals of [undefined, 0, 2]) {
      const c = { fn: 'format', value: NUM(value) };
      if (unit !== undefined) c.unit = unit;
      if (decimals !== undefined) c.decimals = decimals;
      add(c);
    }
  }
}
const dateUnits = ['dateTimeAsIso', 'dateTimeAsUS', 'dateTimeAsLocal', 'dateTimeAsSystem', 'time:HH:mm',
  'time:YYYY-MM-DD hh:mm:ss A', 'time:h a'];
const dates = [0, 1704467045123, 1704412800000, 1719835199999, -1e10, 946684800000, 8.64e15, 8.64e15 + 1, -8.64e15 - 1];
for (const unit of dateUnits) {
  for (const value of dates) {
    add({ fn: 'format', unit, value, timeZone: 'utc' });
  }
}
add({ fn: 'format', unit: 'dateTimeAsSystem', value: 1704467045123, timeZone: 'utc', showMs: true });

// ---- reducers ----
const columns = [[], [1, 2, null], [null, 1, 2], [5, 'abc'], ['12', '13'], [1, NaN, 3], [1, NaN], [-5, -2.5, -10],
  [true, false], [null, null], [3], [0, 0.1, 0.2], [1e308, 1e308], [1, -Infinity], [Infinity, 1]];
const reducerSets = [['last'], ['lastNotNull'], ['mean'], ['max'], ['min'], ['sum'], ['last', 'mean'],
  ['max', 'min', 'sum', 'mean', 'last', 'lastNotNull']];
for (const type of ['number', 'time', 'string']) {
  for (const values of columns) {
    for (const reducers of reducerSets) add({ fn: 'reduce', type, values: values.map(NUM), reducers });
  }
}

// ---- thresholds ----
const stepSets = [
  [{ value: null, color: 'green' }, { value: 80, color: 'red' }],
  [{ value: 80, color: 'red' }, { value: null, color: 'green' }],
  [{ value: null, color: 'green' }, { value: 50, color: 'orange' }, { value: 50, color: 'red' }],
  [{ value: 10, color: 'blue' }, { value: 20, color: 'purple' }],
  [{ value: null, color: 'green' }],
];
for (const steps of stepSets) {
  for (const value of [-Infinity, -1, 0, 10, 20, 49.999, 50, 60, 79.9, 80, 80.0001, 1e300, NaN, Infinity]) {
    add({ fn: 'threshold', value: NUM(value), steps });
  }
}

// ---- named colours ----
const hues = ['red', 'orange', 'yellow', 'green', 'blue', 'purple'];
const names = ['transparent', 'text', 'Red', '#abc', '#FF0000', 'rgb(1, 2, 3)', 'rgba(1,2,3,0.5)', 'indianred',
  'indianred ', 'chartreuse', 'CHARTREUSE', 'grey', 'gray', 'darkgrey', 'mediumpurple', 'palevioletred',
  'rebeccapurple', 'no-such-colour', '', 'white', 'black'];
for (const h of hues) for (const p of ['super-light-', 'light-', '', 'semi-dark-', 'dark-']) names.push(p + h);
for (const mode of ['dark', 'light']) for (const name of names) add({ fn: 'color', name, mode });

// ---- scale ----
const green80 = { mode: 'absolute', steps: [{ value: null, color: 'green' }, { value: 80, color: 'red' }] };
const scaleConfigs = [
  { type: 'number', config: {} },
  { type: 'number', config: { thresholds: green80 } },
  { type: 'number', config: { min: 0, max: 200, thresholds: { ...green80, mode: 'percentage' } } },
  { type: 'number', config: { min: 10, max: 10 } },
  { type: 'number', config: { min: -50, max: 50, thresholds: green80 } },
  { type: 'string', config: { min: 10, max: 20 } },
  { type: 'time', config: { min: 10, max: 20 } },
  { type: 'number', config: { color: { mode: 'fixed', fixedColor: 'purple' } } },
  { type: 'number', config: { color: { mode: 'fixed' } } },
  { type: 'number', config: { color: { mode: 'continuous-GrYlRd' } } },
  { type: 'number', config: { color: { mode: 'palette-classic' }, thresholds: green80 } },
  { type: 'number', config: { color: { mode: 'thresholds' }, thresholds: { mode: 'absolute', steps: [] } } },
];
for (const sc of scaleConfigs) {
  for (const value of [-Infinity, -10, 0, 10, 11, 25, 50, 75, 79.9, 80, 100, 150, 160, NaN]) {
    for (const mode of ['dark', 'light']) add({ fn: 'scale', ...sc, value: NUM(value), mode });
  }
}

// ---- display processor ----
const mappings = [
  { type: 'value', options: { 1: { text: 'On', color: 'green' }, 0: { text: 'Off', color: 'red' }, abc: { text: 'ABC' } } },
  { type: 'range', options: { from: 100, to: 200, result: { text: 'high', color: 'orange' } } },
  { type: 'range', options: { from: -10, result: { color: 'blue' } } },
  { type: 'regex', options: { pattern: '/on/', result: { text: 'ON' } } },
  { type: 'regex', options: { pattern: '/(a)(b)/', result: { text: '$1-$2-$3-$$' } } },
  { type: 'regex', options: { pattern: '/o/g', result: { text: '0' } } },
  { type: 'regex', options: { pattern: 'run', result: { text: 'Running', color: 'green' } } },
  { type: 'special', options: { match: 'null', result: { text: 'no data' } } },
  { type: 'special', options: { match: 'nan', result: { text: 'not a number' } } },
  { type: 'special', options: { match: 'true', result: { text: 'yes' } } },
  { type: 'special', options: { match: 'empty', result: { text: 'blank' } } },
];
const displayConfigs = [
  { type: 'number', config: {} },
  { type: 'number', config: { unit: 'celsius', decimals: 1, thresholds: green80 } },
  { type: 'number', config: { unit: 'short', thresholds: green80, min: 0, max: 1000 } },
  { type: 'number', config: { unit: 'percent', decimals: 0, noValue: 'n/a' } },
  { type: 'number', config: { unit: 's' } },
  { type: 'number', config: { mappings, thresholds: green80 } },
  { type: 'string', config: { mappings } },
  { type: 'string', config: {} },
  { type: 'boolean', config: {} },
  { type: 'number', config: { unit: 'kwatt', decimals: 2, color: { mode: 'fixed', fixedColor: 'blue' } } },
  { type: 'number', config: { color: { mode: 'continuous-GrYlRd' }, min: 0, max: 100 } },
];
const displayValues = [0, 1, 5, 12.5, 21.46, 60, 79.9, 80, 150, 999999, -20, 1e21, 'abc', '12.50', ' 42 ', 'on',
  'online', 'ab', 'foo', 'running', 'true', '', null, true, false, NaN, Infinity, [1, 2]];
for (const dc of displayConfigs) {
  for (const value of displayValues) add({ fn: 'display', ...dc, value: NUM(value), mode: 'dark' });
}
add({ fn: 'display', type: 'time', config: {}, values: [1704467045123, 1704467075123], value: 1704467045123 });
add({ fn: 'display', type: 'time', config: {}, values: [1704467045123, 1704470645123], value: 1704467045123 });
add({ fn: 'display', type: 'time', config: {}, value: '2024-01-05T15:04:05Z' });
add({ fn: 'display', type: 'time', config: {}, value: 'not a date' });
add({ fn: 'display', type: 'number', config: { unit: 'dateTimeAsIso' }, value: '2024-01-05T15:04:05+02:00' });

// ---- ask the oracle ----
const input = cases.map((c) => JSON.stringify(c)).join('\n') + '\n';
const output = execFileSync('node', [path.join(oracleDir, 'oracle.cjs')], {
  input, env: { ...process.env, TZ: 'UTC' }, maxBuffer: 1 << 28,
});
fs.mkdirSync(outDir, { recursive: true });
fs.writeFileSync(path.join(outDir, 'cases.jsonl'), input);
fs.writeFileSync(path.join(outDir, 'answers.jsonl'), output);
console.log(`${cases.length} cases written to ${outDir}`);
