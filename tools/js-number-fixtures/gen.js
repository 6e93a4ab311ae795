// Writes the expected JavaScript number-to-text results used by the json tests:
//   node tools/js-number-fixtures/gen.js > tests/fixtures/json/js_numbers.json
const nums = [0, -0, 1, -1, 0.1, 0.5, 1.5, 2.5, -2.5, 1.005, 1.45, 123.456, 1e21, 1e-7, 1.5e-7, 123456789012345680000, 0.000001, 0.0000012345, 1/3, -1/3, 5e-324, 1.7976931348623157e308, 100, 1e20, 12345.6789, 0.005, 0.045, 9.995, 99.5, -0.0001, 4.35, 1.255, 1234.5678, NaN, Infinity, -Infinity];
const out = [];
for (const n of nums) {
  out.push([n, String(n), n.toFixed(0), n.toFixed(2), n.toFixed(5), n.toPrecision(1), n.toPrecision(3), n.toPrecision(7), n.toExponential(), n.toExponential(2)]);
}
const numbers = (out.map(r => r.map((x,i)=> i==0 ? (Object.is(x,-0)?"-0":String(x)) : x)));
const texts = ["", "  12 ", "0x1F", "0b101", "0o17", "1e3", ".5", "5.", "-Infinity", "abc", "12px", "1e", " \n7\t", "+3", "--3", "1_000", "0x", "Infinity"];
const textsOut = texts.map(t => [t, String(Number(t)), String(parseFloat(t))]);
console.log(JSON.stringify({numbers, texts: textsOut}, null, 1));
