// Reads the age/gender network's weights as published in @vladmandic/face-api (model/age_gender_model.*):
// a tfjs weights manifest and one binary file of uint8-quantised tensors. Dequantises them the way tfjs's
// io.decodeWeights does (value = q * scale + min) and answers {name: {shape, data: Float32Array}}.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);

export function modelDirectory() {
  const pkg = require.resolve('@vladmandic/face-api/package.json');
  return path.join(path.dirname(pkg), 'model');
}

export function packageVersion() {
  return require('@vladmandic/face-api/package.json').version;
}

export function loadAgeGenderWeights(dir = modelDirectory()) {
  const manifest = JSON.parse(fs.readFileSync(path.join(dir, 'age_gender_model-weights_manifest.json'), 'utf8'));
  const out = {};
  for (const group of manifest) {
    const bytes = Buffer.concat(group.paths.map((p) => fs.readFileSync(path.join(dir, p))));
    let offset = 0;
    for (const w of group.weights) {
      const count = w.shape.reduce((a, b) => a * b, 1);
      const data = new Float32Array(count);
      const q = w.quantization;
      if (q) {
        if (q.dtype !== 'uint8') throw new Error(`${w.name}: unsupported quantisation ${q.dtype}`);
        for (let i = 0; i < count; i++) data[i] = bytes[offset + i] * q.scale + q.min;
        offset += count;
      } else {
        if (w.dtype !== 'float32') throw new Error(`${w.name}: unsupported dtype ${w.dtype}`);
        const view = new DataView(bytes.buffer, bytes.byteOffset + offset, count * 4);
        for (let i = 0; i < count; i++) data[i] = view.getFloat32(i * 4, true);
        offset += count * 4;
      }
      out[w.name] = { shape: w.shape, data };
    }
    if (offset !== bytes.length) throw new Error(`weights file size ${bytes.length} does not match manifest (${offset})`);
  }
  return out;
}

// Reads one of the package's weight sets (`ssd_mobilenetv1_model`, …) as published: quantised tensors keep
// their uint8 values with the manifest's scale and min ({shape, q: Uint8Array, scale, min}); float tensors
// come as {shape, data: Float32Array}. `dequantize(w)` gives any of them as floats, exactly as tfjs decodes.
export function loadRawWeights(name, dir = modelDirectory()) {
  const manifest = JSON.parse(fs.readFileSync(path.join(dir, `${name}-weights_manifest.json`), 'utf8'));
  const out = {};
  for (const group of manifest) {
    const bytes = Buffer.concat(group.paths.map((p) => fs.readFileSync(path.join(dir, p))));
    let offset = 0;
    for (const w of group.weights) {
      const count = w.shape.reduce((a, b) => a * b, 1);
      const q = w.quantization;
      if (q) {
        if (q.dtype !== 'uint8') throw new Error(`${w.name}: unsupported quantisation ${q.dtype}`);
        out[w.name] = { shape: w.shape, q: Uint8Array.from(bytes.subarray(offset, offset + count)), scale: q.scale, min: q.min };
        offset += count;
      } else {
        if (w.dtype !== 'float32' && w.dtype !== 'int32') throw new Error(`${w.name}: unsupported dtype ${w.dtype}`);
        const view = new DataView(bytes.buffer, bytes.byteOffset + offset, count * 4);
        const data = new Float32Array(count);
        for (let i = 0; i < count; i++) data[i] = w.dtype === 'float32' ? view.getFloat32(i * 4, true) : view.getInt32(i * 4, true);
        out[w.name] = { shape: w.shape, data };
        offset += count * 4;
      }
    }
    if (offset !== bytes.length) throw new Error(`weights file size ${bytes.length} does not match manifest (${offset})`);
  }
  return out;
}

export function dequantize(w) {
  if (w.data) return w.data;
  const data = new Float32Array(w.q.length);
  for (let i = 0; i < w.q.length; i++) data[i] = w.q[i] * w.scale + w.min;
  return data;
}
