// Computes the parity fixture: the outputs of the original age/gender network, run with tfjs's pure-JS CPU
// backend, for 80 × 80 face crops. The forward pass below is face-api's own (src/xception/TinyXception.ts,
// src/ageGenderNet/AgeGenderNet.ts and src/dom/NetInput.ts toBatchTensor), written with the same tfjs calls;
// only the working size is a parameter. At 112 px the final 7 × 7 average pool of the original is exactly a
// global mean, which is what smaller working sizes use.
//
// usage: node reference.mjs --size 112 --out fixture.json crop1.rgb [crop2.rgb ...]
//   each crop: 80 × 80 × 3 bytes, rows from the top, pixels as R, G, B.
// The answer per crop is (female, male), the order of the app's model contract.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { loadAgeGenderWeights, packageVersion } from './weights.mjs';

const require = createRequire(import.meta.url);
const tf = require('@tensorflow/tfjs');

const CROP = 80;

function parseArgs(argv) {
  const args = { size: 112, out: null, files: [] };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--size') args.size = Number(argv[++i]);
    else if (argv[i] === '--out') args.out = argv[++i];
    else args.files.push(argv[i]);
  }
  if (!Number.isInteger(args.size) || args.size < 32) throw new Error('--size must be an integer ≥ 32');
  return args;
}

function makeNet(w) {
  const t = (name) => tf.tensor(w[name].data, w[name].shape);
  const conv = (x, p, stride) => tf.add(tf.conv2d(x, t(`${p}/filters`), stride, 'same'), t(`${p}/bias`));
  const sep = (x, p, stride) =>
    tf.add(tf.separableConv2d(x, t(`${p}/depthwise_filter`), t(`${p}/pointwise_filter`), stride, 'same'), t(`${p}/bias`));
  const reductionBlock = (x, p, activate = true) => {
    let out = activate ? tf.relu(x) : x;
    out = sep(out, `${p}/separable_conv0`, [1, 1]);
    out = sep(tf.relu(out), `${p}/separable_conv1`, [1, 1]);
    out = tf.maxPool(out, [3, 3], [2, 2], 'same');
    return tf.add(out, conv(x, `${p}/expansion_conv`, [2, 2]));
  };
  const mainBlock = (x, p) => {
    let out = sep(tf.relu(x), `${p}/separable_conv0`, [1, 1]);
    out = sep(tf.relu(out), `${p}/separable_conv1`, [1, 1]);
    out = sep(tf.relu(out), `${p}/separable_conv2`, [1, 1]);
    return tf.add(out, x);
  };
  return (rgb255, size) =>
    tf.tidy(() => {
      let batch = rgb255;
      if (batch.shape[1] !== size || batch.shape[2] !== size) {
        batch = tf.image.resizeBilinear(batch, [size, size], false, false);
      }
      const mean = tf.tensor([122.782, 117.001, 104.298], [1, 1, 1, 3]);
      const normalized = tf.sub(batch, mean).div(255);
      let out = tf.relu(conv(normalized, 'entry_flow/conv_in', [2, 2]));
      out = reductionBlock(out, 'entry_flow/reduction_block_0', false);
      out = reductionBlock(out, 'entry_flow/reduction_block_1');
      out = mainBlock(out, 'middle_flow/main_block_0');
      out = mainBlock(out, 'middle_flow/main_block_1');
      out = reductionBlock(out, 'exit_flow/reduction_block');
      out = tf.relu(sep(out, 'exit_flow/separable_conv', [1, 1]));
      const pooled =
        out.shape[1] === 7 && out.shape[2] === 7
          ? tf.avgPool(out, [7, 7], [2, 2], 'valid').as2D(1, -1)
          : tf.mean(out, [1, 2]);
      const gender = tf.softmax(tf.add(tf.matMul(pooled, t('fc/gender/weights')), t('fc/gender/bias')));
      const [male, female] = gender.dataSync();
      return [female, male];
    });
}

export async function referenceOutputs(crops, size) {
  await tf.setBackend('cpu');
  const net = makeNet(loadAgeGenderWeights());
  return crops.map((bytes) => {
    if (bytes.length !== CROP * CROP * 3) throw new Error(`a crop must be ${CROP * CROP * 3} bytes`);
    const x = tf.tensor(Float32Array.from(bytes), [1, CROP, CROP, 3]);
    const out = net(x, size);
    x.dispose();
    return out;
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const args = parseArgs(process.argv.slice(2));
  const crops = args.files.map((f) => fs.readFileSync(f));
  const outputs = await referenceOutputs(crops, args.size);
  const fixture = {
    source: `@vladmandic/face-api ${packageVersion()} age_gender_model, tfjs ${tf.version.tfjs} cpu backend`,
    workingSize: args.size,
    order: ['female', 'male'],
    crops: args.files.map((f, i) => ({ file: path.basename(f), output: outputs[i] })),
  };
  const text = JSON.stringify(fixture, null, 2) + '\n';
  if (args.out) fs.writeFileSync(args.out, text);
  else process.stdout.write(text);
}
