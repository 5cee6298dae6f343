// Writes the app's gender model, "face_model_v5.tflite", from the age/gender network's weights published in
// @vladmandic/face-api (MIT). The TensorFlow Lite flat-buffer is built by hand with the flatbuffers runtime:
// no TFLite schema file is packaged here, so the table slots and enum values of the TFLite schema (version 3)
// are spelled out below, limited to what this graph uses.
//
// The graph honours the app's model contract and then runs face-api's network unchanged:
//   input 0: [1, 80, 80, 3] float32, B, G, R each ÷ 255
//   RESIZE_BILINEAR to the working size (align_corners and half_pixel_centers off, as tfjs resizes)
//   1 × 1 CONV_2D that swaps BGR → RGB and subtracts mean/255 (folding this into conv_in would be inexact:
//       conv_in pads with zeros, which must stay zeros of the normalised picture)
//   TinyXception(2) feature extractor, global MEAN, FULLY_CONNECTED gender head, SOFTMAX
//   output 0: [1, 2] float32 (female, male); face-api's own order is (male, female)
//
// --ops plain (the default) writes the network as face-api computes it: CONV_2D for every convolution,
// MAX_POOL_2D for the pools; the app's interpreter runs convolutions on vectorised kernels, so this is also
// the fastest form there. --ops fast writes the same arithmetic for runtimes whose 1 × 1 convolutions are
// slow: every 1 × 1 convolution as FULLY_CONNECTED over the pixels (a stride-2 one after a 1 × 1 stride-2
// subsample), and each 3 × 3 stride-2 max pool as strided slices and MAXIMUM. The results agree with the
// plain graph to float rounding; the interpreter's tests run both.
//
// usage: node convert.mjs [--size 112] [--ops plain|fast] --out face_model_v5.tflite
import fs from 'node:fs';
import { loadAgeGenderWeights, packageVersion } from './weights.mjs';
import { Act, Graph, Op, Options, Padding, TensorType, depthwiseFilter, hwioToOhwi, samePad, serialize } from './tflite.mjs';

const CROP = 80;
const MEAN_RGB = [122.782, 117.001, 104.298];

function parseArgs(argv) {
  const args = { size: 112, ops: 'plain', out: null };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--size') args.size = Number(argv[++i]);
    else if (argv[i] === '--ops') args.ops = argv[++i];
    else if (argv[i] === '--out') args.out = argv[++i];
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  if (!args.out) throw new Error('--out FILE is required');
  if (!Number.isInteger(args.size) || args.size < 32) throw new Error('--size must be an integer ≥ 32');
  if (!['fast', 'plain'].includes(args.ops)) throw new Error('--ops is fast or plain');
  return args;
}

function build(w, size, ops) {
  const pointwise = ops === 'fast' ? 'fc' : 'conv';
  const g = new Graph();
  const W = (name) => {
    if (!w[name]) throw new Error(`missing weight ${name}`);
    return w[name];
  };
  let n = 0;
  const name = (s) => `${s}:${n++}`;

  const conv2d = (x, label, filter, bias, stride, act) => {
    const [, h, wd] = g.shapeOf(x);
    const f = hwioToOhwi(filter);
    const ft = g.tensor(`${label}/filters`, f.shape, { data: f.data });
    const bt = g.tensor(`${label}/bias`, [f.shape[0]], { data: bias.data });
    const out = g.tensor(name(label), [1, samePad(h, stride), samePad(wd, stride), f.shape[0]]);
    return g.op(Op.CONV_2D, [x, ft, bt], [out], Options.Conv2DOptions,
      { padding: Padding.SAME, stride, act });
  };
  const pointwiseConv = (x, label, filter, bias, act) => {
    if (pointwise === 'conv') return conv2d(x, label, filter, bias, 1, act);
    // Same arithmetic as a FULLY_CONNECTED over the H·W pixels.
    const [, h, wd, ci] = g.shapeOf(x);
    const co = filter.shape[3];
    const weights = new Float32Array(co * ci);
    for (let i = 0; i < ci; i++) for (let o = 0; o < co; o++) weights[o * ci + i] = filter.data[i * co + o];
    const flat = g.tensor(name(`${label}/flat`), [h * wd, ci]);
    g.op(Op.RESHAPE, [x], [flat], Options.ReshapeOptions, { newShape: [h * wd, ci] });
    const wt = g.tensor(`${label}/weights`, [co, ci], { data: weights });
    const bt = g.tensor(`${label}/bias`, [co], { data: bias.data });
    const fc = g.tensor(name(`${label}/fc`), [h * wd, co]);
    g.op(Op.FULLY_CONNECTED, [flat, wt, bt], [fc], Options.FullyConnectedOptions, { act });
    const out = g.tensor(name(label), [1, h, wd, co]);
    return g.op(Op.RESHAPE, [fc], [out], Options.ReshapeOptions, { newShape: [1, h, wd, co] });
  };
  const separable = (x, p, act) => {
    const [, h, wd, ci] = g.shapeOf(x);
    const f = depthwiseFilter(W(`${p}/depthwise_filter`));
    const ft = g.tensor(`${p}/depthwise_filter`, f.shape, { data: f.data });
    const dw = g.tensor(name(`${p}/depthwise`), [1, h, wd, ci]);
    g.op(Op.DEPTHWISE_CONV_2D, [x, ft], [dw], Options.DepthwiseConv2DOptions,
      { padding: Padding.SAME, stride: 1, multiplier: 1, act: Act.NONE });
    return pointwiseConv(dw, `${p}/pointwise`, W(`${p}/pointwise_filter`), W(`${p}/bias`), act);
  };
  // A 1 × 1 convolution of stride 2 reads every second pixel of every second row (SAME padding adds nothing
  // for even sizes), so it is that subsample followed by a pointwise layer.
  const strided1x1 = (x, label, filter, bias) => {
    if (pointwise === 'conv') return conv2d(x, label, filter, bias, 2, Act.NONE);
    const [, h, wd, c] = g.shapeOf(x);
    if (h % 2 || wd % 2) return conv2d(x, label, filter, bias, 2, Act.NONE);
    const sub = g.tensor(name(`${label}/subsample`), [1, h / 2, wd / 2, c]);
    g.op(Op.MAX_POOL_2D, [x], [sub], Options.Pool2DOptions, { padding: Padding.VALID, stride: 2, filter: 1, act: Act.NONE });
    return pointwiseConv(sub, label, filter, bias, Act.NONE);
  };
  const relu = (x) => g.op(Op.RELU, [x], [g.tensor(name('relu'), g.shapeOf(x))]);
  const add = (a, b) => g.op(Op.ADD, [a, b], [g.tensor(name('add'), g.shapeOf(a))], Options.AddOptions, { act: Act.NONE });
  const constInts = (label, values) =>
    g.tensor(name(label), [values.length], { data: Int32Array.from(values), type: TensorType.INT32 });
  const slice = (x, begin, end, strides) => {
    const shape = begin.map((b, i) => Math.ceil((end[i] - b) / strides[i]));
    const out = g.tensor(name('slice'), shape);
    return g.op(Op.STRIDED_SLICE, [x, constInts('begin', begin), constInts('end', end), constInts('strides', strides)],
      [out], Options.StridedSliceOptions, {});
  };
  const maximum = (a, b) => g.op(Op.MAXIMUM, [a, b], [g.tensor(name('max'), g.shapeOf(a))], Options.MaximumMinimumOptions, {});
  // Max over windows of 3 at stride 2 along one axis with SAME padding: window i covers 2i … 2i + 2, and for
  // an even length the last window's third place is padding, so that window is the max of two. Written
  // without CONCATENATION (very slow on the reference backend): the complete windows are padded by one zero
  // row and the pair-only last window is added in through a 0/1 mask, which is exact.
  const maxAlong = (x, axis) => {
    const shape = g.shapeOf(x);
    const n = shape[axis];
    const m = n / 2;
    const at = (first, last, stride) => {
      const begin = [0, 0, 0, 0];
      const end = [...shape];
      const strides = [1, 1, 1, 1];
      begin[axis] = first;
      end[axis] = last;
      strides[axis] = stride;
      return slice(x, begin, end, strides);
    };
    const pairs = maximum(at(0, n, 2), at(1, n, 2)); // m windows: places 2i, 2i + 1
    const pairShape = g.shapeOf(pairs);
    const headEnd = [...pairShape];
    headEnd[axis] = m - 1;
    const head = slice(pairs, [0, 0, 0, 0], headEnd, [1, 1, 1, 1]);
    const full = maximum(head, at(2, n, 2)); // windows 0 … m − 2 with their third place
    const pad = [0, 0, 0, 0, 0, 0, 0, 0];
    pad[axis * 2 + 1] = 1;
    const paddings = g.tensor(name('pool/paddings'), [4, 2], { data: Int32Array.from(pad), type: TensorType.INT32 });
    const padded = g.op(Op.PAD, [full, paddings], [g.tensor(name('pool/padded'), pairShape)], Options.PadOptions, {});
    const maskShape = [1, 1, 1, 1];
    maskShape[axis] = m;
    const mask = new Float32Array(m);
    mask[m - 1] = 1;
    const maskTensor = g.tensor(name('pool/last'), maskShape, { data: mask });
    const last = g.op(Op.MUL, [pairs, maskTensor], [g.tensor(name('pool/lastwindow'), pairShape)], Options.MulOptions,
      { act: Act.NONE });
    return add(padded, last);
  };
  const maxPool = (x) => {
    const [, h, wd, c] = g.shapeOf(x);
    if (ops === 'fast' && h % 2 === 0 && wd % 2 === 0) return maxAlong(maxAlong(x, 1), 2);
    const out = g.tensor(name('maxpool'), [1, samePad(h, 2), samePad(wd, 2), c]);
    return g.op(Op.MAX_POOL_2D, [x], [out], Options.Pool2DOptions,
      { padding: Padding.SAME, stride: 2, filter: 3, act: Act.NONE });
  };
  // The ReLU that face-api applies to a separable conv's output before the next one is fused into it.
  const reductionBlock = (x, p, activate) => {
    const input = activate ? relu(x) : x;
    let out = separable(input, `${p}/separable_conv0`, Act.RELU);
    out = separable(out, `${p}/separable_conv1`, Act.NONE);
    out = maxPool(out);
    const expansion = strided1x1(x, `${p}/expansion_conv`, W(`${p}/expansion_conv/filters`), W(`${p}/expansion_conv/bias`));
    return add(out, expansion);
  };
  const mainBlock = (x, p) => {
    let out = separable(relu(x), `${p}/separable_conv0`, Act.RELU);
    out = separable(out, `${p}/separable_conv1`, Act.RELU);
    out = separable(out, `${p}/separable_conv2`, Act.NONE);
    return add(out, x);
  };

  const input = g.tensor('input_bgr', [1, CROP, CROP, 3]);
  let x = input;
  if (size !== CROP) {
    const sizeTensor = g.tensor('resize/size', [2], { data: Int32Array.from([size, size]), type: TensorType.INT32 });
    x = g.op(Op.RESIZE_BILINEAR, [x, sizeTensor], [g.tensor('resized', [1, size, size, 3])],
      Options.ResizeBilinearOptions, {});
  }
  // BGR/255 → RGB/255 − mean/255: output channel o takes input channel 2 − o.
  const swap = new Float32Array(9);
  for (let o = 0; o < 3; o++) swap[o * 3 + (2 - o)] = 1;
  const swapFilter = { shape: [1, 1, 3, 3], data: new Float32Array(9) };
  for (let i = 0; i < 3; i++) for (let o = 0; o < 3; o++) swapFilter.data[i * 3 + o] = swap[o * 3 + i];
  const swapBias = { data: Float32Array.from(MEAN_RGB.map((m) => -m / 255)) };
  x = conv2d(x, 'normalize', swapFilter, swapBias, 1, Act.NONE);

  x = conv2d(x, 'entry_flow/conv_in', W('entry_flow/conv_in/filters'), W('entry_flow/conv_in/bias'), 2, Act.RELU);
  x = reductionBlock(x, 'entry_flow/reduction_block_0', false);
  x = reductionBlock(x, 'entry_flow/reduction_block_1', true);
  x = mainBlock(x, 'middle_flow/main_block_0');
  x = mainBlock(x, 'middle_flow/main_block_1');
  x = reductionBlock(x, 'exit_flow/reduction_block', true);
  x = separable(x, 'exit_flow/separable_conv', Act.RELU);

  const channels = g.shapeOf(x)[3];
  const axes = g.tensor('mean/axes', [2], { data: Int32Array.from([1, 2]), type: TensorType.INT32 });
  x = g.op(Op.MEAN, [x, axes], [g.tensor('pooled', [1, channels])], Options.ReducerOptions, { keepDims: false });

  // face-api's gender head answers (male, female); the contract wants (female, male).
  const fw = W('fc/gender/weights'); // [512, 2]
  const fb = W('fc/gender/bias');
  const order = [1, 0];
  const weights = new Float32Array(2 * channels);
  for (let o = 0; o < 2; o++) for (let i = 0; i < channels; i++) weights[o * channels + i] = fw.data[i * 2 + order[o]];
  const bias = Float32Array.from(order.map((k) => fb.data[k]));
  const wt = g.tensor('fc/gender/weights', [2, channels], { data: weights });
  const bt = g.tensor('fc/gender/bias', [2], { data: bias });
  x = g.op(Op.FULLY_CONNECTED, [x, wt, bt], [g.tensor('logits', [1, 2])], Options.FullyConnectedOptions, { act: Act.NONE });
  const output = g.op(Op.SOFTMAX, [x], [g.tensor('female_male', [1, 2])], Options.SoftmaxOptions, { beta: 1.0 });
  g.inputs = [input];
  g.outputs = [output];
  return g;
}


const args = parseArgs(process.argv.slice(2));
const graph = build(loadAgeGenderWeights(), args.size, args.ops);
const description =
  `Gender of an 80x80 BGR/255 face crop, output (female, male). Age/gender network of @vladmandic/face-api ` +
  `${packageVersion()} (MIT), run at ${args.size} px.`;
const bytes = serialize(graph, description);
fs.writeFileSync(args.out, bytes);
console.log(`${args.out}: ${bytes.length} bytes, ${graph.operators.length} operators, ${graph.tensors.length} tensors`);
