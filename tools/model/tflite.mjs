// A TensorFlow Lite flat-buffer writer for the model tools, built by hand with the flatbuffers runtime: no
// TFLite schema file is packaged here, so the table slots and enum values of the TFLite schema (version 3)
// are spelled out below, limited to what the tools' graphs use.
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const flatbuffers = require('flatbuffers');

// TFLite schema v3: enum values and table slots used here.
export const TensorType = { FLOAT32: 0, FLOAT16: 1, INT32: 2, UINT8: 3 };
export const Op = {
  ADD: 0, CONCATENATION: 2, CONV_2D: 3, DEQUANTIZE: 6, LOGISTIC: 14, DEPTHWISE_CONV_2D: 4, FULLY_CONNECTED: 9, MAX_POOL_2D: 17, MUL: 18, RELU: 19,
  RESHAPE: 22, RESIZE_BILINEAR: 23, SOFTMAX: 25, PAD: 34, MEAN: 40, STRIDED_SLICE: 45, PRELU: 54, MAXIMUM: 55, TRANSPOSE_CONV: 67, RELU6: 21, AVERAGE_POOL_2D: 1,
};
export const Options = {
  NONE: 0, Conv2DOptions: 1, DepthwiseConv2DOptions: 2, Pool2DOptions: 5, FullyConnectedOptions: 8,
  SoftmaxOptions: 9, ConcatenationOptions: 10, AddOptions: 11, ResizeBilinearOptions: 15, ReshapeOptions: 17,
  MulOptions: 21, PadOptions: 22, ReducerOptions: 27, StridedSliceOptions: 32, MaximumMinimumOptions: 39,
  TransposeConvOptions: 49,
};
export const Padding = { SAME: 0, VALID: 1 };
export const Act = { NONE: 0, RELU: 1, RELU6: 3 };

// The graph as plain data first; serialised at the end.
export class Graph {
  constructor() {
    this.buffers = [new Uint8Array(0)]; // buffer 0: the empty buffer of every non-constant tensor
    this.tensors = [];
    this.operators = [];
    this.opcodes = [];
  }
  // `quant` ({scale, zeroPoint}) marks a uint8 tensor as affinely quantised: real = scale · (q − zeroPoint).
  tensor(name, shape, { data = null, type = TensorType.FLOAT32, quant = null } = {}) {
    let buffer = 0;
    if (data) {
      const bytes = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
      this.buffers.push(Uint8Array.from(bytes));
      buffer = this.buffers.length - 1;
    }
    this.tensors.push({ name, shape, type, buffer, quant });
    return this.tensors.length - 1;
  }
  shapeOf(t) { return this.tensors[t].shape; }
  op(code, inputs, outputs, optionsType = Options.NONE, options = null) {
    let index = this.opcodes.indexOf(code);
    if (index < 0) { this.opcodes.push(code); index = this.opcodes.length - 1; }
    this.operators.push({ opcode: index, inputs, outputs, optionsType, options });
    return outputs[0];
  }
}

export const samePad = (size, stride) => Math.ceil(size / stride);

// tfjs keeps conv filters as [kh, kw, in, out]; TFLite wants [out, kh, kw, in].
export function hwioToOhwi({ shape: [kh, kw, ci, co], data }) {
  const out = new Float32Array(data.length);
  for (let y = 0; y < kh; y++)
    for (let x = 0; x < kw; x++)
      for (let i = 0; i < ci; i++)
        for (let o = 0; o < co; o++) out[((o * kh + y) * kw + x) * ci + i] = data[((y * kw + x) * ci + i) * co + o];
  return { shape: [co, kh, kw, ci], data: out };
}

// tfjs depthwise filters are [kh, kw, in, 1]; TFLite wants [1, kh, kw, in] (the same memory order).
export function depthwiseFilter({ shape: [kh, kw, ci, m], data }) {
  if (m !== 1) throw new Error('depth multiplier 1 expected');
  return { shape: [1, kh, kw, ci], data: Float32Array.from(data) };
}


export function serialize(g, description) {
  const b = new flatbuffers.Builder(4 * 1024 * 1024);
  const intVector = (values) => {
    b.startVector(4, values.length, 4);
    for (let i = values.length - 1; i >= 0; i--) b.addInt32(values[i]);
    return b.endVector();
  };
  const offsetVector = (offsets) => {
    b.startVector(4, offsets.length, 4);
    for (let i = offsets.length - 1; i >= 0; i--) b.addOffset(offsets[i]);
    return b.endVector();
  };
  // Buffer.data is force_align 16 in the schema; readers map floats straight from it.
  const alignedBytes = (bytes) => {
    b.startVector(1, bytes.length, 16);
    b.bb.setPosition((b.space -= bytes.length));
    b.bb.bytes().set(bytes, b.space);
    return b.endVector();
  };

  const options = (type, o) => {
    switch (type) {
      case Options.Conv2DOptions: // padding, stride_w, stride_h, fused_activation_function
        b.startObject(6);
        b.addFieldInt8(0, o.padding, -1);
        b.addFieldInt32(1, o.stride, -1);
        b.addFieldInt32(2, o.stride, -1);
        b.addFieldInt8(3, o.act, -1);
        b.addFieldInt32(4, 1, -1);
        b.addFieldInt32(5, 1, -1);
        return b.endObject();
      case Options.DepthwiseConv2DOptions: // padding, stride_w, stride_h, depth_multiplier, activation, dilations
        b.startObject(7);
        b.addFieldInt8(0, o.padding, -1);
        b.addFieldInt32(1, o.stride, -1);
        b.addFieldInt32(2, o.stride, -1);
        b.addFieldInt32(3, o.multiplier, -1);
        b.addFieldInt8(4, o.act, -1);
        b.addFieldInt32(5, 1, -1);
        b.addFieldInt32(6, 1, -1);
        return b.endObject();
      case Options.Pool2DOptions: // padding, stride_w, stride_h, filter_width, filter_height, activation
        b.startObject(6);
        b.addFieldInt8(0, o.padding, -1);
        b.addFieldInt32(1, o.stride, -1);
        b.addFieldInt32(2, o.stride, -1);
        b.addFieldInt32(3, o.filter, -1);
        b.addFieldInt32(4, o.filter, -1);
        b.addFieldInt8(5, o.act, -1);
        return b.endObject();
      case Options.FullyConnectedOptions: // fused_activation_function, weights_format
        b.startObject(2);
        b.addFieldInt8(0, o.act, -1);
        b.addFieldInt8(1, 0, -1);
        return b.endObject();
      case Options.ConcatenationOptions: // axis, fused_activation_function
        b.startObject(2);
        b.addFieldInt32(0, o.axis, -1);
        b.addFieldInt8(1, o.act ?? 0, -1);
        return b.endObject();
      case Options.SoftmaxOptions: // beta
        b.startObject(1);
        b.addFieldFloat32(0, o.beta, -1);
        return b.endObject();
      case Options.AddOptions: // fused_activation_function
        b.startObject(1);
        b.addFieldInt8(0, o.act, -1);
        return b.endObject();
      case Options.ResizeBilinearOptions: // new_height, new_width (deprecated), align_corners, half_pixel_centers
        b.startObject(4);
        b.addFieldInt8(2, o?.alignCorners ? 1 : 0, -1);
        b.addFieldInt8(3, o?.halfPixelCenters ? 1 : 0, -1);
        return b.endObject();
      case Options.TransposeConvOptions: // padding, stride_w, stride_h
        b.startObject(3);
        b.addFieldInt8(0, o.padding, -1);
        b.addFieldInt32(1, o.stride, -1);
        b.addFieldInt32(2, o.stride, -1);
        return b.endObject();
      case Options.ReshapeOptions: { // new_shape
        const shape = intVector(o.newShape);
        b.startObject(1);
        b.addFieldOffset(0, shape, 0);
        return b.endObject();
      }
      case Options.MulOptions: // fused_activation_function
        b.startObject(1);
        b.addFieldInt8(0, o.act, -1);
        return b.endObject();
      case Options.StridedSliceOptions: // begin_mask, end_mask, ellipsis_mask, new_axis_mask, shrink_axis_mask
        b.startObject(5);
        for (let slot = 0; slot < 5; slot++) b.addFieldInt32(slot, 0, -1);
        return b.endObject();
      case Options.PadOptions:
      case Options.MaximumMinimumOptions:
        b.startObject(0);
        return b.endObject();
      case Options.ReducerOptions: // keep_dims
        b.startObject(1);
        b.addFieldInt8(0, o.keepDims ? 1 : 0, -1);
        return b.endObject();
      default:
        throw new Error(`options type ${type}`);
    }
  };

  const buffers = g.buffers.map((bytes) => {
    const data = bytes.length ? alignedBytes(bytes) : 0;
    b.startObject(1); // Buffer: data
    if (data) b.addFieldOffset(0, data, 0);
    return b.endObject();
  });
  const tensors = g.tensors.map((t) => {
    const shape = intVector(t.shape);
    const tname = b.createString(t.name);
    let quant = 0;
    if (t.quant) {
      b.startVector(4, 1, 4);
      b.addFloat32(t.quant.scale);
      const scale = b.endVector();
      b.startVector(8, 1, 8);
      b.addInt64(BigInt(t.quant.zeroPoint));
      const zero = b.endVector();
      b.startObject(4); // QuantizationParameters: min, max, scale, zero_point
      b.addFieldOffset(2, scale, 0);
      b.addFieldOffset(3, zero, 0);
      quant = b.endObject();
    }
    b.startObject(5); // Tensor: shape, type, buffer, name, quantization
    b.addFieldOffset(0, shape, 0);
    b.addFieldInt8(1, t.type, -1);
    b.addFieldInt32(2, t.buffer, -1);
    b.addFieldOffset(3, tname, 0);
    if (quant) b.addFieldOffset(4, quant, 0);
    return b.endObject();
  });
  const operators = g.operators.map((op) => {
    const inputs = intVector(op.inputs);
    const outputs = intVector(op.outputs);
    const opts = op.optionsType ? options(op.optionsType, op.options) : 0;
    b.startObject(5); // Operator: opcode_index, inputs, outputs, builtin_options_type, builtin_options
    b.addFieldInt32(0, op.opcode, -1);
    b.addFieldOffset(1, inputs, 0);
    b.addFieldOffset(2, outputs, 0);
    if (opts) {
      b.addFieldInt8(3, op.optionsType, -1);
      b.addFieldOffset(4, opts, 0);
    }
    return b.endObject();
  });
  const tensorsVec = offsetVector(tensors);
  const inputsVec = intVector(g.inputs);
  const outputsVec = intVector(g.outputs);
  const operatorsVec = offsetVector(operators);
  const subgraphName = b.createString('main');
  b.startObject(5); // SubGraph: tensors, inputs, outputs, operators, name
  b.addFieldOffset(0, tensorsVec, 0);
  b.addFieldOffset(1, inputsVec, 0);
  b.addFieldOffset(2, outputsVec, 0);
  b.addFieldOffset(3, operatorsVec, 0);
  b.addFieldOffset(4, subgraphName, 0);
  const subgraph = b.endObject();

  const opcodes = g.opcodes.map((code) => {
    // OperatorCode: deprecated_builtin_code (byte, read by older readers), custom_code, version, builtin_code
    b.startObject(4);
    b.addFieldInt8(0, code, -1);
    b.addFieldInt32(2, 1, -1);
    b.addFieldInt32(3, code, -1);
    return b.endObject();
  });
  const opcodesVec = offsetVector(opcodes);
  const subgraphsVec = offsetVector([subgraph]);
  const descriptionStr = b.createString(description);
  const buffersVec = offsetVector(buffers);
  b.startObject(5); // Model: version, operator_codes, subgraphs, description, buffers
  b.addFieldInt32(0, 3, -1);
  b.addFieldOffset(1, opcodesVec, 0);
  b.addFieldOffset(2, subgraphsVec, 0);
  b.addFieldOffset(3, descriptionStr, 0);
  b.addFieldOffset(4, buffersVec, 0);
  const model = b.endObject();
  b.finish(model, 'TFL3');
  return b.asUint8Array();
}

