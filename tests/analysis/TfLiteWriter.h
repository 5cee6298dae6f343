// Writes small TensorFlow Lite flat-buffers for the interpreter's tests: a few tensors and operators, with
// the tables laid out front to back (every offset points forward, each vtable just before its table). Only
// the slots the interpreter reads are written; a test can also write inconsistent graphs on purpose.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tflitetest {

// memcpy from or to the null data() of an empty vector is undefined even for zero bytes.
inline void copyBytes(void* to, const void* from, size_t size) {
    // memcpy is skipped for zero bytes, so an empty vector's data() is never handed to it.
    if (size)
        std::memcpy(to, from, size);
}

// Appends flat-buffer pieces to one growing byte array and answers where each piece starts. A
// table writes its children after itself, so every offset stored in a cell points forward.
// Positions are kept as offsets, never pointers, because later writes can reallocate `bytes`.
class Buffer {
public:
    // One slot of a table: either a scalar stored inside the table's 4-byte cell, or a child whose
    // maker writes it after the table and answers where it starts.
    struct Field {
        int slot;
        std::vector<uint8_t> scalar; // 1, 2 or 4 bytes; empty for a child
        std::function<size_t(Buffer&)> child;
    };

    // Copies the value's bytes in host byte order. T must be at most 4 bytes, the size of the cell
    // they go into.
    template <typename T> static Field scalar(int slot, T value) {
        Field f{slot, std::vector<uint8_t>(sizeof(T)), {}};
        std::memcpy(f.scalar.data(), &value, sizeof(T));
        return f;
    }
    static Field child(int slot, std::function<size_t(Buffer&)> make) {
        return Field{slot, {}, std::move(make)};
    }

    std::vector<uint8_t> bytes;

    void alignTo(size_t n) {
        while (bytes.size() % n) {
            bytes.push_back(0);
        }
    }
    size_t put32(uint32_t v) {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &v, 4);
        return at;
    }
    void patch32(size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

    // Writes a vtable, then the table right after it, then each child in field order, and answers
    // the table's start. Example: slots 0 and 2 written from offset 8 give a 10-byte vtable (4 + 2
    // × 3). Two bytes of padding put the vtable at 10, so the table starts at 20 with a 12-byte
    // body, and the slot entries are 4, 0 (absent) and 8. With no fields the vtable is only its
    // 4-byte header.
    size_t table(const std::vector<Field>& fields) {
        int maxSlot = -1;
        for (const Field& f : fields) {
            maxSlot = std::max(maxSlot, f.slot);
        }
        const size_t vtableSize = 4 + 2 * static_cast<size_t>(maxSlot + 1);
        // Every field takes one 4-byte cell, whatever its width.
        const size_t tableSize = 4 + 4 * fields.size();
        // The table must start 4-aligned, right after its vtable.
        while ((bytes.size() + vtableSize) % 4) {
            bytes.push_back(0);
        }
        const size_t vtable = bytes.size();
        bytes.resize(vtable + vtableSize, 0);
        const size_t start = bytes.size();
        // Slots not given keep entry 0, which marks them absent. If a slot is given twice, the
        // later field's cell wins.
        std::vector<uint16_t> entries(static_cast<size_t>(maxSlot + 1), 0);
        for (size_t i = 0; i < fields.size(); ++i) {
            // Entries point at cells by the field's position in `fields`, not by its slot number.
            entries[static_cast<size_t>(fields[i].slot)] = static_cast<uint16_t>(4 + 4 * i);
        }
        const uint16_t head[2] = {static_cast<uint16_t>(vtableSize), static_cast<uint16_t>(tableSize)};
        std::memcpy(bytes.data() + vtable, head, 4);
        copyBytes(bytes.data() + vtable + 4, entries.data(), 2 * entries.size());
        put32(static_cast<uint32_t>(start - vtable)); // soffset: vtable lies before
        for (const Field& f : fields) {
            const size_t cell = put32(0);
            copyBytes(bytes.data() + cell, f.scalar.data(), f.scalar.size());
        }
        // Children are written only after all cells exist, so each child lies past its cell and
        // the relative offset is positive. Nested children are written depth-first.
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].child) {
                const size_t cell = start + 4 + 4 * i;
                const size_t target = fields[i].child(*this);
                // The offset is measured from the cell itself to the child.
                patch32(cell, static_cast<uint32_t>(target - cell));
            }
        }
        // References to the table point here, at its soffset, not at its vtable.
        return start;
    }
    // Pads until the length word is 4-aligned and the data after it is `dataAlignment`-aligned,
    // then answers the length word's offset. Example: at size 20 with alignment 16 it pads to 28,
    // so the length sits at 28 and the data at 32.
    template <typename T> size_t vector(const std::vector<T>& values, size_t dataAlignment = 4) {
        while ((bytes.size() + 4) % dataAlignment || bytes.size() % 4) {
            bytes.push_back(0);
        }
        const size_t at = put32(static_cast<uint32_t>(values.size()));
        const size_t data = bytes.size();
        bytes.resize(data + values.size() * sizeof(T));
        if (!values.empty()) {
            copyBytes(bytes.data() + data, values.data(), values.size() * sizeof(T));
        }
        return at;
    }
    // The length counts the characters only. The zero after them is written but not counted, and
    // no padding follows it.
    size_t string(const std::string& text) {
        std::vector<char> chars(text.begin(), text.end());
        const size_t at = vector(chars);
        bytes.push_back(0);
        return at;
    }
    // Writes a vector of table offsets: the count, one placeholder cell per maker, then each
    // maker's table in turn. Each cell is then patched with the forward distance to its table.
    size_t tables(const std::vector<std::function<size_t(Buffer&)>>& makers) {
        alignTo(4);
        const size_t at = put32(static_cast<uint32_t>(makers.size()));
        std::vector<size_t> cells;
        for (size_t i = 0; i < makers.size(); ++i) {
            cells.push_back(put32(0));
        }
        for (size_t i = 0; i < makers.size(); ++i) {
            const size_t target = makers[i](*this);
            patch32(cells[i], static_cast<uint32_t>(target - cells[i]));
        }
        return at;
    }
};

enum Type : int8_t { f32 = 0, i32 = 2, u8 = 3 };

// One tensor. Non-empty `data` gives it a buffer of its own, and a non-zero `scale` gives it a
// quantisation table.
struct TensorSpec {
    std::vector<int> shape;
    int8_t type = f32;
    std::vector<uint8_t> data; // constant bytes, empty for computed tensors
    float scale = 0.0f;        // quantisation scale, 0 for none
    int64_t zeroPoint = 0;
};

// One operator. `code` is deduplicated into the model's operator-code list, and `optionsType` 0
// writes no options.
struct OpSpec {
    int code;
    std::vector<int> inputs;
    std::vector<int> outputs;
    int8_t optionsType = 0;
    std::vector<Buffer::Field> options;
};

// A one-subgraph model; the graph's inputs and outputs by tensor index.
struct Graph {
    std::vector<TensorSpec> tensors;
    std::vector<OpSpec> ops;
    std::vector<int> inputs;
    std::vector<int> outputs;

    // Appends a computed float tensor and answers its index, which ops and graph inputs refer to.
    int tensor(std::vector<int> shape) {
        tensors.push_back({std::move(shape), f32, {}, 0.0f, 0});
        return static_cast<int>(tensors.size() - 1);
    }
    // The constant's bytes are the floats as the host stores them, 4 per value.
    int floats(std::vector<int> shape, const std::vector<float>& values) {
        TensorSpec t{std::move(shape), f32, std::vector<uint8_t>(values.size() * 4), 0.0f, 0};
        copyBytes(t.data.data(), values.data(), t.data.size());
        tensors.push_back(std::move(t));
        return static_cast<int>(tensors.size() - 1);
    }
    int ints(std::vector<int> shape, const std::vector<int32_t>& values) {
        TensorSpec t{std::move(shape), i32, std::vector<uint8_t>(values.size() * 4), 0.0f, 0};
        copyBytes(t.data.data(), values.data(), t.data.size());
        tensors.push_back(std::move(t));
        return static_cast<int>(tensors.size() - 1);
    }
    // Tensor indices are not checked, so a test can name tensors that do not exist.
    void op(int code, std::vector<int> ins, std::vector<int> outs, int8_t optionsType = 0,
            std::vector<Buffer::Field> options = {}) {
        ops.push_back({code, std::move(ins), std::move(outs), optionsType, std::move(options)});
    }

    // Lays out the root offset, the file identifier, then the model table: version 3 in slot 0,
    // operator codes in slot 1, one subgraph in slot 2 and buffers in slot 4, with slot 3 left
    // absent.
    QByteArray serialize() const {
        Buffer b;
        b.put32(0); // root offset, patched
        b.bytes.insert(b.bytes.end(), {'T', 'F', 'L', '3'});
        std::vector<int> codes;
        for (const OpSpec& o : ops) {
            // Collects distinct codes in order of first use; an operator's code index is its
            // position here.
            if (std::find(codes.begin(), codes.end(), o.code) == codes.end()) {
                codes.push_back(o.code);
            }
        }
        const size_t root = b.table({
            Buffer::scalar<uint32_t>(0, 3),
            Buffer::child(1,
                          [&](Buffer& w) {
                              std::vector<std::function<size_t(Buffer&)>> makers;
                              for (int code : codes) {
                                  makers.push_back([code](Buffer& x) {
                                      // A code above 127 is clamped in the int8 slot 0 and kept
                                      // whole only in slot 3; for example, 150 writes 127 and 150.
                                      // Slot 2 always holds 1.
                                      return x.table(
                                          {Buffer::scalar<int8_t>(0,
                                                                  static_cast<int8_t>(std::min(code, 127))),
                                           Buffer::scalar<int32_t>(2, 1), Buffer::scalar<int32_t>(3, code)});
                                  });
                              }
                              return w.tables(makers);
                          }),
            Buffer::child(2,
                          [&](Buffer& w) {
                              // The single subgraph's slots 0 to 3 hold tensors, graph inputs,
                              // graph outputs and operators. The reference captures stay valid
                              // because every maker runs before serialize returns.
                              return w.tables({[&](Buffer& x) {
                                  return x.table({
                                      Buffer::child(0, [&](Buffer& y) { return tensorTables(y); }),
                                      Buffer::child(1, [&](Buffer& y) { return y.vector(inputs); }),
                                      Buffer::child(2, [&](Buffer& y) { return y.vector(outputs); }),
                                      Buffer::child(3, [&](Buffer& y) { return operatorTables(y, codes); }),
                                  });
                              }});
                          }),
            Buffer::child(4, [&](Buffer& w) { return bufferTables(w); }),
        });
        // The root offset is measured from byte 0, so the table's absolute position is written as
        // is.
        b.patch32(0, static_cast<uint32_t>(root));
        return QByteArray(reinterpret_cast<const char*>(b.bytes.data()),
                          static_cast<qsizetype>(b.bytes.size()));
    }

private:
    size_t tensorTables(Buffer& w) const {
        std::vector<std::function<size_t(Buffer&)>> makers;
        // Buffer 0 is the empty first entry of bufferTables. Each tensor with data takes the next
        // index in tensor order, the same order bufferTables writes them in. Example: tensors
        // computed, constant, computed, constant get buffers 0, 1, 0 and 2.
        int buffer = 1;
        for (const TensorSpec& t : tensors) {
            const int index = t.data.empty() ? 0 : buffer++;
            makers.push_back([&t, index](Buffer& x) {
                std::vector<Buffer::Field> fields{
                    Buffer::child(0, [&t](Buffer& y) { return y.vector(t.shape); }),
                    Buffer::scalar<int8_t>(1, t.type),
                    Buffer::scalar<uint32_t>(2, static_cast<uint32_t>(index))};
                // Writes the quantisation table in slot 4: a one-element scale vector in slot 2
                // and a one-element int64 zero-point vector, 8-aligned, in slot 3.
                if (t.scale != 0.0f) {
                    fields.push_back(Buffer::child(4, [&t](Buffer& y) {
                        return y.table(
                            {Buffer::child(2,
                                           [&t](Buffer& z) { return z.vector(std::vector<float>{t.scale}); }),
                             Buffer::child(3, [&t](Buffer& z) {
                                 return z.vector(std::vector<int64_t>{t.zeroPoint}, 8);
                             })});
                    }));
                }
                return x.table(fields);
            });
        }
        return w.tables(makers);
    }
    size_t operatorTables(Buffer& w, const std::vector<int>& codes) const {
        std::vector<std::function<size_t(Buffer&)>> makers;
        for (const OpSpec& o : ops) {
            // Every op's code is in `codes`, since serialize built that list from these same ops.
            const uint32_t index =
                static_cast<uint32_t>(std::find(codes.begin(), codes.end(), o.code) - codes.begin());
            makers.push_back([&o, index](Buffer& x) {
                std::vector<Buffer::Field> fields{
                    Buffer::scalar<uint32_t>(0, index),
                    Buffer::child(1, [&o](Buffer& y) { return y.vector(o.inputs); }),
                    Buffer::child(2, [&o](Buffer& y) { return y.vector(o.outputs); })};
                // The options type goes in slot 3 as one byte, and the options table in slot 4
                // from the fields exactly as given.
                if (o.optionsType) {
                    fields.push_back(Buffer::scalar<uint8_t>(3, static_cast<uint8_t>(o.optionsType)));
                    fields.push_back(Buffer::child(4, [&o](Buffer& y) { return y.table(o.options); }));
                }
                return x.table(fields);
            });
        }
        return w.tables(makers);
    }
    size_t bufferTables(Buffer& w) const {
        // The first buffer is an empty table, the one that tensors without data refer to.
        std::vector<std::function<size_t(Buffer&)>> makers{[](Buffer& x) { return x.table({}); }};
        for (const TensorSpec& t : tensors) {
            if (!t.data.empty()) {
                makers.push_back([&t](Buffer& x) {
                    return x.table({Buffer::child(0, [&t](Buffer& y) { return y.vector(t.data, 16); })});
                });
            }
        }
        return w.tables(makers);
    }
};

} // namespace tflitetest
