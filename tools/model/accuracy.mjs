// Counts how many labelled face crops the original network gets right at each working size.
// usage: node accuracy.mjs labels.tsv [size ...]
//   labels.tsv: one crop per line, "<path of an 80 × 80 RGB crop>\t<F|M>"
import fs from 'node:fs';
import { referenceOutputs } from './reference.mjs';

const [labelsFile, ...sizeArgs] = process.argv.slice(2);
const sizes = sizeArgs.length ? sizeArgs.map(Number) : [112, 96, 80];
const rows = fs.readFileSync(labelsFile, 'utf8').trim().split('\n').map((l) => l.split('\t'));
const crops = rows.map(([file]) => fs.readFileSync(file));
for (const size of sizes) {
  const outputs = await referenceOutputs(crops, size);
  let right = 0;
  const wrong = [];
  outputs.forEach(([female, male], i) => {
    const said = male > female ? 'M' : 'F';
    if (said === rows[i][1]) right++;
    else wrong.push(`${rows[i][0].split('/').pop()}(${rows[i][1]} ${male.toFixed(2)})`);
  });
  console.log(`${size} px: ${right}/${rows.length} right; wrong: ${wrong.join(' ')}`);
}
