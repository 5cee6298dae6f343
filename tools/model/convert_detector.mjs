// Writes the app's face detector, "face_detector_ssd.tflite", from the SSD MobileNet v1 face detector
// published in @vladmandic/face-api (MIT). The graph is face-api's network (src/ssdMobilenetv1: mobileNetV1,
// predictionLayer, boxPredictionLayer), unchanged in its arithmetic:
//   input 0: [1, 512, 512, 3] float32, R, G, B in 0 … 255 (the picture fitted into the top-left corner of a
//            512 × 512 black square, as face-api pads and resizes)
//   x / 127.5 − 1 as a 1 × 1 depthwise convolution
//   MobileNet v1 (13 depthwise/pointwise pairs, ReLU6; each depthwise batch norm folded into its weights and
//   bias), the extra prediction layers and six box predictors (1 × 1 convolutions)
//   output 0: [1, 5118, 4] box encodings (ty, tx, th, tw) against the anchors, in predictor order
//   output 1: [1, 5118, 3] class scores after the logistic function; index 1 is "face"
// Decoding the boxes against the anchors and the non-maximum suppression are the app's (C++).
//
// The weights stay as face-api publishes them, uint8 with a scale and an offset per tensor: each weight tensor
// is a uint8 constant (scale, zero point 0) through DEQUANTIZE, plus its offset through ADD, so the file is a
// quarter of the float size and the interpreter recovers the exact values once, when it loads the model.
// Only the folded depthwise weights are float.
//
// usage: node convert_detector.mjs --out face_detector_ssd.tflite
import fs from 'node:fs';
import { dequantize, loadRawWeights, packageVersion } from './weights.mjs';
import { Act, Graph, Op, Options, Padding, TensorType, samePad, serialize } from './tflite.mjs';

export const INPUT = 512;
const EPSILON = 0.0010000000474974513; // face-api's batch-norm epsilon

function parseArgs(argv) {
  const args = { out: null };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--out') args.out = argv[++i];
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  if (!args.out) throw new Error('--out FILE is required');
  return args;
}

// [kh, kw, in, out] (tfjs) → [out, kh, kw, in] (TFLite), for any typed array.
function toOhwi(values, [kh, kw, ci, co]) {
  const out = new values.constructor(values.length);
  for (let y = 0; y < kh; y++)
    for (let x = 0; x < kw; x++)
      for (let i = 0; i < ci; i++)
        for (let o = 0; o < co; o++) out[((o * kh + y) * kw + x) * ci + i] = values[((y * kw + x) * ci + i) * co + o];
  return out;
}

export function build(w) {
  const g = new Graph();
  const W = (name) => {
    if (!w[name]) throw new Error(`missing weight ${name}`);
    return w[name];
  };
  const floats = (label, shape, data) => g.tensor(label, shape, { data: Float32Array.from(data) });

  // A conv filter kept quantised: uint8 → DEQUANTIZE (× scale) → ADD (+ min) = face-api's own decoding.
  const filter = (label, weight) => {
    const [kh, kw, ci, co] = weight.shape;
    const shape = [co, kh, kw, ci];
    if (!weight.q) return floats(label, shape, toOhwi(weight.data, weight.shape));
    const q = g.tensor(`${label}/quantized`, shape, {
      data: toOhwi(weight.q, weight.shape), type: TensorType.UINT8, quant: { scale: weight.scale, zeroPoint: 0 },
    });
    const scaled = g.tensor(`${label}/scaled`, shape);
    g.op(Op.DEQUANTIZE, [q], [scaled]);
    const min = floats(`${label}/min`, [1], [weight.min]);
    const real = g.tensor(label, shape);
    g.op(Op.ADD, [scaled, min], [real], Options.AddOptions, { act: Act.NONE });
    return real;
  };
  const conv = (x, label, weight, bias, stride, act) => {
    const [, h, wd] = g.shapeOf(x);
    const ft = filter(`${label}/filters`, weight);
    const co = weight.shape[3];
    const bt = floats(`${label}/bias`, [co], dequantize(bias));
    const out = g.tensor(label, [1, samePad(h, stride), samePad(wd, stride), co]);
    return g.op(Op.CONV_2D, [x, ft, bt], [out], Options.Conv2DOptions, { padding: Padding.SAME, stride, act });
  };
  const depthwise = (x, label, weights, bias, stride, act) => {
    const [, h, wd, c] = g.shapeOf(x);
    const kh = weights.length / c === 9 ? 3 : 1;
    const ft = floats(`${label}/filters`, [1, kh, kh, c], weights);
    const bt = floats(`${label}/bias`, [c], bias);
    const out = g.tensor(label, [1, samePad(h, stride), samePad(wd, stride), c]);
    return g.op(Op.DEPTHWISE_CONV_2D, [x, ft, bt], [out], Options.DepthwiseConv2DOptions,
      { padding: Padding.SAME, stride, multiplier: 1, act });
  };
  // depthwiseConv2d → batchNorm → clip(0, 6), with the batch norm folded: y = w·x·k + (β − μ·k), k = γ/√(σ²+ε).
  const depthwiseBatchNorm = (x, p, stride) => {
    const wt = dequantize(W(`${p}/depthwise_weights`)); // [3, 3, C, 1]: the same memory order as [1, 3, 3, C]
    const gamma = dequantize(W(`${p}/BatchNorm/gamma`));
    const beta = dequantize(W(`${p}/BatchNorm/beta`));
    const mean = dequantize(W(`${p}/BatchNorm/moving_mean`));
    const variance = dequantize(W(`${p}/BatchNorm/moving_variance`));
    const c = gamma.length;
    const k = Array.from(gamma, (gm, i) => gm / Math.sqrt(variance[i] + EPSILON));
    const weights = Array.from(wt, (v, i) => v * k[i % c]);
    const bias = Array.from(beta, (b, i) => b - mean[i] * k[i]);
    return depthwise(x, p, weights, bias, stride, Act.RELU6);
  };
  const pointwise = (x, p, stride) => conv(x, p, W(`${p}/weights`), W(`${p}/convolution_bn_offset`), stride, Act.RELU6);

  const input = g.tensor('image_rgb', [1, INPUT, INPUT, 3]);
  let x = depthwise(input, 'normalize', [1 / 127.5, 1 / 127.5, 1 / 127.5], [-1, -1, -1], 1, Act.NONE);
  x = pointwise(x, 'MobilenetV1/Conv2d_0_pointwise', 2);
  let conv11 = null;
  for (let i = 1; i <= 13; i++) {
    const stride = [2, 4, 6, 12].includes(i) ? 2 : 1;
    x = depthwiseBatchNorm(x, `MobilenetV1/Conv2d_${i}_depthwise`, stride);
    x = pointwise(x, `MobilenetV1/Conv2d_${i}_pointwise`, 1);
    if (i === 11) conv11 = x;
  }
  const features = [conv11, x];
  let y = x;
  for (let k = 0; k < 8; k++) {
    y = pointwise(y, `Prediction/Conv2d_${k}_pointwise`, k % 2 ? 2 : 1);
    if (k % 2) features.push(y);
  }
  const boxes = [];
  const classes = [];
  features.forEach((f, j) => {
    const [, h, wd] = g.shapeOf(f);
    const p = `Prediction/BoxPredictor_${j}`;
    const boxConv = conv(f, `${p}/BoxEncodingPredictor`, W(`${p}/BoxEncodingPredictor/weights`),
      W(`${p}/BoxEncodingPredictor/biases`), 1, Act.NONE);
    const classConv = conv(f, `${p}/ClassPredictor`, W(`${p}/ClassPredictor/weights`),
      W(`${p}/ClassPredictor/biases`), 1, Act.NONE);
    const anchors = h * wd * (g.shapeOf(boxConv)[3] / 4);
    boxes.push(g.op(Op.RESHAPE, [boxConv], [g.tensor(`${p}/boxes`, [1, anchors, 4])], Options.ReshapeOptions,
      { newShape: [1, anchors, 4] }));
    classes.push(g.op(Op.RESHAPE, [classConv], [g.tensor(`${p}/classes`, [1, anchors, 3])], Options.ReshapeOptions,
      { newShape: [1, anchors, 3] }));
  });
  const total = boxes.reduce((n, t) => n + g.shapeOf(t)[1], 0);
  const encodings = g.op(Op.CONCATENATION, boxes, [g.tensor('box_encodings', [1, total, 4])],
    Options.ConcatenationOptions, { axis: 1, act: Act.NONE });
  const logits = g.op(Op.CONCATENATION, classes, [g.tensor('class_logits', [1, total, 3])],
    Options.ConcatenationOptions, { axis: 1, act: Act.NONE });
  const scores = g.op(Op.LOGISTIC, [logits], [g.tensor('class_scores', [1, total, 3])]);
  g.inputs = [input];
  g.outputs = [encodings, scores];
  return g;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const args = parseArgs(process.argv.slice(2));
  const graph = build(loadRawWeights('ssd_mobilenetv1_model'));
  const description =
    `Face detector: SSD MobileNet v1 of @vladmandic/face-api ${packageVersion()} (MIT). Input 512x512 RGB 0..255 ` +
    `(picture at the top left); outputs box encodings [1,5118,4] and class scores [1,5118,3] (index 1: face).`;
  const bytes = serialize(graph, description);
  fs.writeFileSync(args.out, bytes);
  console.log(`${args.out}: ${bytes.length} bytes, ${graph.operators.length} operators, ${graph.tensors.length} tensors`);
}
