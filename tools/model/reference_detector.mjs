// Computes the face detector's parity fixture for one 512 × 512 input (raw RGB bytes, rows from the top):
//  - "raw": the original network's outputs, written with the same tfjs calls as face-api's
//    src/ssdMobilenetv1 (mobileNetV1, predictionLayer, boxPredictionLayer), for every anchor whose face
//    score exceeds 0.05 and for the first anchor of each grid: box encodings and the three class scores after
//    the logistic function;
//  - "faces": face-api's own locateFaces on the same input (its decoding and suppression, minConfidence 0.5):
//    boxes as (x, y, width, height) in 0 … 1 of the square, top-left origin, with their scores;
//  - anchors.f32 beside the fixture: face-api's anchors (Output/extra_dim) as little-endian floats.
// Both run on tfjs's pure-JS CPU backend.
//
// usage: node reference_detector.mjs --out expected.json input.rgb
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { dequantize, loadRawWeights, modelDirectory, packageVersion } from './weights.mjs';

const require = createRequire(import.meta.url);
const tf = require('@tensorflow/tfjs');
const faceapi = require('@vladmandic/face-api/dist/face-api.node-wasm.js');

const SIDE = 512;
const GRID_STARTS = [0, 3072, 4608, 4992, 5088, 5112];

function parseArgs(argv) {
  const args = { out: null, input: null };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--out') args.out = argv[++i];
    else args.input = argv[i];
  }
  if (!args.out || !args.input) throw new Error('usage: --out expected.json input.rgb');
  return args;
}

function rawNetwork(w) {
  const t = (name) => tf.tensor(dequantize(w[name]), w[name].shape);
  const pointwise = (x, p, stride) =>
    tf.clipByValue(tf.add(tf.conv2d(x, t(`${p}/weights`), stride, 'same'), t(`${p}/convolution_bn_offset`)), 0, 6);
  const depthwise = (x, p, stride) => {
    const out = tf.depthwiseConv2d(x, t(`${p}/depthwise_weights`), stride, 'same');
    const bn = tf.batchNorm(out, t(`${p}/BatchNorm/moving_mean`), t(`${p}/BatchNorm/moving_variance`),
      t(`${p}/BatchNorm/beta`), t(`${p}/BatchNorm/gamma`), 0.0010000000474974513);
    return tf.clipByValue(bn, 0, 6);
  };
  const predictor = (x, p) => {
    const conv = (q) => tf.add(tf.conv2d(x, t(`${p}/${q}/weights`), [1, 1], 'same'), t(`${p}/${q}/biases`));
    return { boxes: tf.reshape(conv('BoxEncodingPredictor'), [1, -1, 4]), classes: tf.reshape(conv('ClassPredictor'), [1, -1, 3]) };
  };
  return (rgb) => tf.tidy(() => {
    let x = tf.sub(tf.div(rgb, 127.5), 1);
    x = pointwise(x, 'MobilenetV1/Conv2d_0_pointwise', [2, 2]);
    let conv11 = null;
    for (let i = 1; i <= 13; i++) {
      x = depthwise(x, `MobilenetV1/Conv2d_${i}_depthwise`, [2, 4, 6, 12].includes(i) ? [2, 2] : [1, 1]);
      x = pointwise(x, `MobilenetV1/Conv2d_${i}_pointwise`, [1, 1]);
      if (i === 11) conv11 = x;
    }
    const features = [conv11, x];
    let y = x;
    for (let k = 0; k < 8; k++) {
      y = pointwise(y, `Prediction/Conv2d_${k}_pointwise`, k % 2 ? [2, 2] : [1, 1]);
      if (k % 2) features.push(y);
    }
    const preds = features.map((f, j) => predictor(f, `Prediction/BoxPredictor_${j}`));
    const boxes = tf.concat(preds.map((p) => p.boxes), 1);
    const scores = tf.sigmoid(tf.concat(preds.map((p) => p.classes), 1));
    return [boxes.dataSync(), scores.dataSync()];
  });
}

const args = parseArgs(process.argv.slice(2));
const bytes = fs.readFileSync(args.input);
if (bytes.length !== SIDE * SIDE * 3) throw new Error(`the input must be ${SIDE * SIDE * 3} bytes`);
await tf.setBackend('cpu');
const rgb = tf.tensor(Float32Array.from(bytes), [1, SIDE, SIDE, 3]);

const weights = loadRawWeights('ssd_mobilenetv1_model');
const [boxes, scores] = rawNetwork(weights)(rgb);
const raw = [];
for (let i = 0; i < scores.length / 3; i++) {
  if (scores[3 * i + 1] > 0.05 || GRID_STARTS.includes(i)) {
    raw.push({ anchor: i, encoding: Array.from(boxes.subarray(4 * i, 4 * i + 4)), scores: Array.from(scores.subarray(3 * i, 3 * i + 3)) });
  }
}

await faceapi.tf.setBackend('cpu');
await faceapi.nets.ssdMobilenetv1.loadFromDisk(modelDirectory());
const input = faceapi.tf.tensor(Float32Array.from(bytes), [1, SIDE, SIDE, 3]);
const detections = await faceapi.nets.ssdMobilenetv1.locateFaces(input, { minConfidence: 0.5 });
const faces = detections.map((d) => {
  const b = d.relativeBox;
  return { box: [b.x, b.y, b.width, b.height], score: d.score };
});

const fixture = {
  source: `@vladmandic/face-api ${packageVersion()} ssd_mobilenetv1_model, tfjs ${tf.version.tfjs} cpu backend`,
  input: path.basename(args.input),
  raw,
  faces,
};
fs.writeFileSync(args.out, JSON.stringify(fixture, null, 1) + '\n');
const anchors = weights['Output/extra_dim'].data;
fs.writeFileSync(path.join(path.dirname(args.out), 'anchors.f32'), Buffer.from(anchors.buffer, anchors.byteOffset, anchors.byteLength));
console.log(`${args.out}: ${raw.length} anchors, ${faces.length} faces`);
