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
