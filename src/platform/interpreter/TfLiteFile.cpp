/*
 * Parses a TensorFlow Lite flat-buffer into a Model: it checks the file identifier and schema
 * version 3, resolves operator codes, then reads the first subgraph's tensors (shapes, types,
 * constant bytes, single-scale quantisation), its input and output lists and its operators with
 * their options. Every read goes through Reader, which checks each offset against the file size
 * and latches a failure instead of throwing; parse checks that latch at its loop heads and once
 * after the operators, answering nullopt with a message in `error`. Counts and tensor sizes are
 * capped before records are built, and every tensor index is checked against the tensor list.
 */
#include "platform/interpreter/TfLiteFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform::tflite {

namespace {

// Field slots of the schema tables read here.
namespace slot {
// Each slot is a field's position in its table's vtable; field() turns slot k into the vtable
// entry at byte 4 + 2k.
constexpr int modelVersion = 0, modelOperatorCodes = 1, modelSubgraphs = 2, modelDescription = 3,
              modelBuffers = 4;
constexpr int codeDeprecatedBuiltin = 0, codeBuiltin = 3;
constexpr int subgraphTensors = 0, subgraphInputs = 1, subgraphOutputs = 2, subgraphOperators = 3;
constexpr int tensorShape = 0, tensorType = 1, tensorBuffer = 2, tensorName = 3, tensorQuantization = 4;
constexpr int quantScale = 2, quantZeroPoint = 3;
constexpr int operatorOpcode = 0, operatorInputs = 1, operatorOutputs = 2, operatorOptions = 4;
constexpr int bufferData = 0;
} // namespace slot

// Bounds-checked reads of a flat-buffer. Every position is a byte offset into the file; a read that would
// leave the file marks the reader failed and answers zero, so callers check `ok` once per structure.
class Reader {
public:
    // The reader does not own the bytes; they must outlive it.
    Reader(const uint8_t* bytes, size_t size)
        : m_bytes(bytes)
        , m_size(size) {}

    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }

    bool has(uint64_t pos, uint64_t count) {
        // Testing pos first and then comparing count with size − pos avoids overflowing pos +
        // count; size 100, pos 98 and count 4 fails.
        if (pos > m_size || count > m_size - pos) {
            m_ok = false;
            return false;
        }
        return true;
    }
    template <typename T> T read(uint64_t pos) {
        // A failed read answers a zero-valued T; memcpy also avoids unaligned loads.
        T value{};
        if (has(pos, sizeof(T))) {
            std::memcpy(&value, m_bytes + pos, sizeof(T));
        }
        return value;
    }
    // No check here; callers use it only on ranges that vector() has already checked.
    const uint8_t* at(uint64_t pos) const { return m_bytes + pos; }

    struct Table {
        uint64_t pos = 0;
        uint64_t vtable = 0;
        uint16_t vtableSize = 0;
        bool present = false;
    };
    Table table(uint64_t pos) {
        Table t;
        // A table begins with a signed offset back to its vtable, which may lie before or after
        // it: pos 40 holding 12 gives vtable 28, holding −8 gives 48.
        const int32_t back = read<int32_t>(pos);
        const int64_t vtable = static_cast<int64_t>(pos) - back;
        if (!m_ok || vtable < 0 || !has(static_cast<uint64_t>(vtable), 4)) {
            m_ok = false;
            return t;
        }
        t.pos = pos;
        t.vtable = static_cast<uint64_t>(vtable);
        t.vtableSize = read<uint16_t>(t.vtable);
        // The vtable's first 16 bits are its byte size; it must hold at least its two 16-bit
        // header fields, be even, and fit in the file.
        if (t.vtableSize < 4 || t.vtableSize % 2 || !has(t.vtable, t.vtableSize)) {
            m_ok = false;
            return t;
        }
        t.present = true;
        return t;
    }
    // The field's position, or 0 when the table does not have it.
    uint64_t field(const Table& t, int index) {
        if (!t.present) {
            return 0;
        }
        // Entries follow the 4-byte header at 2 bytes each, so slot 3 is at vtable + 10; an entry
        // beyond the vtable's size means the table does not have the field.
        const uint64_t entry = 4 + 2 * static_cast<uint64_t>(index);
        if (entry + 2 > t.vtableSize) {
            return 0;
        }
        const uint16_t offset = read<uint16_t>(t.vtable + entry);
        // A zero entry also means absent; otherwise the entry is a byte offset from the table's
        // start.
        return offset ? t.pos + offset : 0;
    }
    template <typename T> T scalar(const Table& t, int index, T fallback) {
        const uint64_t pos = field(t, index);
        return pos ? read<T>(pos) : fallback;
    }
    // Follows an offset field (table, vector or string); 0 when absent.
    uint64_t indirect(const Table& t, int index) {
        const uint64_t pos = field(t, index);
        if (!pos) {
            return 0;
        }
        // The stored unsigned offset counts from its own position: a field at 100 holding 24 leads
        // to 124. A target outside the file latches the failure and answers 0.
        const uint64_t target = pos + read<uint32_t>(pos);
        return m_ok && target < m_size ? target : (m_ok = false, 0);
    }
    Table subtable(const Table& t, int index) {
        const uint64_t pos = indirect(t, index);
        return pos ? table(pos) : Table{};
    }
    struct Vector {
        uint64_t start = 0;
        uint32_t length = 0;
    };
    Vector vector(const Table& t, int index, uint64_t elementSize) {
        Vector v;
        const uint64_t pos = indirect(t, index);
        if (!pos) {
            return v;
        }
        const uint32_t length = read<uint32_t>(pos);
        // The 32-bit length prefix is followed by length × elementSize bytes, all checked in
        // 64-bit arithmetic; a failure leaves length 0, so loops over the vector do not run.
        if (!has(pos + 4, static_cast<uint64_t>(length) * elementSize)) {
            return v;
        }
        v.start = pos + 4;
        v.length = length;
        return v;
    }
    Table tableAt(const Vector& v, uint32_t i) {
        // Each element of a table vector is a 4-byte offset counted from that element's own
        // position.
        const uint64_t pos = v.start + 4ull * i;
        const uint64_t target = pos + read<uint32_t>(pos);
        return m_ok ? table(target) : Table{};
    }
    std::string string(const Table& t, int index) {
        const Vector v = vector(t, index, 1);
        // The length counts bytes without a terminator; an absent or empty string gives an empty
        // std::string.
        return v.length ? std::string(reinterpret_cast<const char*>(at(v.start)), v.length) : std::string();
    }
    std::vector<int> ints(const Table& t, int index) {
        const Vector v = vector(t, index, 4);
        // An absent or unreadable vector gives an empty list.
        std::vector<int> out(v.length);
        for (uint32_t i = 0; i < v.length; ++i) {
            out[i] = read<int32_t>(v.start + 4ull * i);
        }
        return out;
    }

private:
    const uint8_t* m_bytes;
    size_t m_size;
    bool m_ok = true;
};

// The options table of one operator, read by its builtin code. Absent fields take the schema's defaults
// (zero for strides and filter sizes, which the interpreter then refuses).
Options readOptions(Reader& r, const Reader::Table& options, int code) {
    // Only the fields of the given operator are set; any code not listed keeps every default of
    // Options.
    Options o;
    const auto i32 = [&](int index, int fallback) { return r.scalar<int32_t>(options, index, fallback); };
    const auto i8 = [&](int index, int fallback) {
        return static_cast<int>(r.scalar<int8_t>(options, index, fallback));
    };
    switch (static_cast<Op>(code)) {
    case Op::conv2d:
        // The raw byte is cast to the enum without a range test, so the interpreter sees whatever
        // value the file holds.
        o.padding = static_cast<Padding>(i8(0, 0));
        o.strideW = i32(1, 0);
        o.strideH = i32(2, 0);
        o.activation = static_cast<Activation>(i8(3, 0));
        // Dilations default to 1 when absent, while strides default to 0.
        o.dilationW = i32(4, 1);
        o.dilationH = i32(5, 1);
        break;
    case Op::transposeConv:
        o.padding = static_cast<Padding>(i8(0, 0));
        o.strideW = i32(1, 0);
        o.strideH = i32(2, 0);
        o.activation = static_cast<Activation>(i8(3, 0));
        break;
    case Op::depthwiseConv2d:
        o.padding = static_cast<Padding>(i8(0, 0));
        o.strideW = i32(1, 0);
        o.strideH = i32(2, 0);
        o.depthMultiplier = i32(3, 0);
        o.activation = static_cast<Activation>(i8(4, 0));
        o.dilationW = i32(5, 1);
        o.dilationH = i32(6, 1);
        break;
    case Op::maxPool2d:
    case Op::averagePool2d:
        o.padding = static_cast<Padding>(i8(0, 0));
        o.strideW = i32(1, 0);
        o.strideH = i32(2, 0);
        o.filterW = i32(3, 0);
        o.filterH = i32(4, 0);
        o.activation = static_cast<Activation>(i8(5, 0));
        break;
    case Op::fullyConnected:
        o.activation = static_cast<Activation>(i8(0, 0));
        o.keepNumDims = i8(2, 0) != 0;
        if (i8(1, 0) != 0) {
            o.activation = static_cast<Activation>(-1); // shuffled weight formats are not read
        }
        break;
    case Op::softmax:
        // With beta absent it is 0, so every exponent is 1 and each value of a row of depth d
        // becomes 1/d.
        o.beta = r.scalar<float>(options, 0, 0.0f);
        break;
    case Op::concatenation:
        o.axis = i32(0, 0);
        o.activation = static_cast<Activation>(i8(1, 0));
        break;
    case Op::add:
    case Op::mul:
    case Op::sub:
        o.activation = static_cast<Activation>(i8(0, 0));
        break;
    case Op::resizeBilinear:
        o.alignCorners = i8(2, 0) != 0;
        o.halfPixelCenters = i8(3, 0) != 0;
        break;
    case Op::mean:
        o.keepDims = i8(0, 0) != 0;
        break;
    case Op::stridedSlice:
        // Each mask is a bit set with bit d standing for dimension d.
        o.beginMask = i32(0, 0);
        o.endMask = i32(1, 0);
        o.ellipsisMask = i32(2, 0);
        o.newAxisMask = i32(3, 0);
        o.shrinkAxisMask = i32(4, 0);
        break;
    default:
        break;
    }
    return o;
}

} // namespace

size_t typeSize(TensorType type) {
    // A type not listed answers 0, which parse uses to reject the tensor.
    switch (type) {
    case TensorType::float32:
    case TensorType::int32:
        return 4;
    case TensorType::float16:
        return 2;
    case TensorType::uint8:
    case TensorType::int8:
        return 1;
    case TensorType::int64:
        return 8;
    }
    return 0;
}

const char* opName(int code) {
    // The names are used in messages; any code not listed, including −1, gives "an unsupported
    // operator".
    switch (static_cast<Op>(code)) {
    case Op::add:
        return "ADD";
    case Op::averagePool2d:
        return "AVERAGE_POOL_2D";
    case Op::concatenation:
        return "CONCATENATION";
    case Op::conv2d:
        return "CONV_2D";
    case Op::depthwiseConv2d:
        return "DEPTHWISE_CONV_2D";
    case Op::dequantize:
        return "DEQUANTIZE";
    case Op::fullyConnected:
        return "FULLY_CONNECTED";
    case Op::logistic:
        return "LOGISTIC";
    case Op::maxPool2d:
        return "MAX_POOL_2D";
    case Op::mul:
        return "MUL";
    case Op::relu:
        return "RELU";
    case Op::relu6:
        return "RELU6";
    case Op::reshape:
        return "RESHAPE";
    case Op::resizeBilinear:
        return "RESIZE_BILINEAR";
    case Op::softmax:
        return "SOFTMAX";
    case Op::pad:
        return "PAD";
    case Op::mean:
        return "MEAN";
    case Op::sub:
        return "SUB";
    case Op::stridedSlice:
        return "STRIDED_SLICE";
    case Op::prelu:
        return "PRELU";
    case Op::transposeConv:
        return "TRANSPOSE_CONV";
    case Op::maximum:
        return "MAXIMUM";
    }
    return "an unsupported operator";
}

std::optional<Model> parse(const uint8_t* bytes, size_t size, std::string& error) {
    // The four identifier bytes follow the root offset at byte 0; requiring 8 bytes first keeps
    // the comparison inside the buffer.
    if (size < 8 || std::memcmp(bytes + 4, "TFL3", 4) != 0) {
        error = "not a TensorFlow Lite file";
        return std::nullopt;
    }
    Reader r(bytes, size);
    const Reader::Table root = r.table(r.read<uint32_t>(0));
    if (!r.ok()) {
        error = "the root table lies outside the file";
        return std::nullopt;
    }
    // An absent version reads as 0 and is refused.
    if (r.scalar<uint32_t>(root, slot::modelVersion, 0) != 3) {
        error = "schema version is not 3";
        return std::nullopt;
    }
    Model model;
    model.description = r.string(root, slot::modelDescription);

    const Reader::Vector codesVec = r.vector(root, slot::modelOperatorCodes, 4);
    if (codesVec.length > (1u << 16)) {
        error = "too many operator codes";
        return std::nullopt;
    }
    std::vector<int> codes;
    // The loop stops once the reader has failed; that failure then ends parsing at the ok() check
    // below.
    for (uint32_t i = 0; i < codesVec.length && r.ok(); ++i) {
        const Reader::Table code = r.tableAt(codesVec, i);
        // Newer writers keep codes above 127 in builtin_code and a placeholder in the old byte field.
        const int old = r.scalar<int8_t>(code, slot::codeDeprecatedBuiltin, 0);
        const int current = r.scalar<int32_t>(code, slot::codeBuiltin, 0);
        // The larger of the two fields is taken, so a file filling only one still yields its code:
        // old 3 and current 0 give 3.
        codes.push_back(old == 32 ? -1 : std::max(old, current));
    }

    const Reader::Vector buffersVec = r.vector(root, slot::modelBuffers, 4);
    const Reader::Vector subgraphsVec = r.vector(root, slot::modelSubgraphs, 4);
    // Only subgraph 0 is read; any further subgraphs are ignored.
    if (!r.ok() || subgraphsVec.length < 1) {
        error = "no subgraph";
        return std::nullopt;
    }
    const Reader::Table subgraph = r.tableAt(subgraphsVec, 0);

    const Reader::Vector tensorsVec = r.vector(subgraph, slot::subgraphTensors, 4);
    const Reader::Vector operatorsVec = r.vector(subgraph, slot::subgraphOperators, 4);
    // Real models have hundreds; a count in the millions is a hostile file asking for gigabytes of records.
    constexpr uint32_t kMaxEntries = 1u << 16;
    if (tensorsVec.length > kMaxEntries || operatorsVec.length > kMaxEntries ||
        codesVec.length > kMaxEntries) {
        error = "too many tensors or operators";
        return std::nullopt;
    }
    // Tensors keep file order, so the indices used by operators and by the input and output lists
    // point straight into model.tensors.
    for (uint32_t i = 0; i < tensorsVec.length && r.ok(); ++i) {
        const Reader::Table t = r.tableAt(tensorsVec, i);
        Tensor tensor;
        tensor.name = r.string(t, slot::tensorName);
        tensor.shape = r.ints(t, slot::tensorShape);
        const int type = r.scalar<int8_t>(t, slot::tensorType, 0);
        tensor.type = static_cast<TensorType>(type);
        if (typeSize(tensor.type) == 0) {
            error = "tensor " + std::to_string(i) + " has an unsupported type " + std::to_string(type);
            return std::nullopt;
        }
        uint64_t elements = 1;
        for (int d : tensor.shape) {
            // Each extent may be at most 2^24 and the running product at most 2^28 elements, so
            // the byte size fits well inside 64 bits; a negative extent is refused.
            if (d < 0 || d > (1 << 24)) {
                error = "tensor " + std::to_string(i) + " has an unusable shape";
                return std::nullopt;
            }
            elements *= static_cast<uint64_t>(d);
            if (elements > (1ull << 28)) {
                error = "tensor " + std::to_string(i) + " is too large";
                return std::nullopt;
            }
        }
        const uint32_t buffer = r.scalar<uint32_t>(t, slot::tensorBuffer, 0);
        // Buffer 0 is never read, so a tensor naming it gets no data; any other index must exist
        // in the buffer list.
        if (buffer >= buffersVec.length && buffer != 0) {
            error = "tensor " + std::to_string(i) + " names a missing buffer";
            return std::nullopt;
        }
        if (buffer != 0) {
            const Reader::Table b = r.tableAt(buffersVec, buffer);
            const Reader::Vector data = r.vector(b, slot::bufferData, 1);
            // An empty data vector leaves the tensor non-constant. Present data must match the
            // shape exactly: float32 {3,3} needs 36 bytes.
            if (data.length) {
                if (data.length != elements * typeSize(tensor.type)) {
                    error = "tensor " + std::to_string(i) + " has " + std::to_string(data.length) +
                            " bytes of data for its shape";
                    return std::nullopt;
                }
                // The bytes are copied, so the Model does not point into the file buffer.
                tensor.data.assign(r.at(data.start), r.at(data.start) + data.length);
                tensor.constant = true;
            }
        }
        const Reader::Table q = r.subtable(t, slot::tensorQuantization);
        if (q.present) {
            const Reader::Vector scales = r.vector(q, slot::quantScale, 4);
            // Zero points are stored as 64-bit integers. A missing zero point counts as 0; with no
            // scale, the tensor keeps its default scale and zero point.
            const Reader::Vector zeros = r.vector(q, slot::quantZeroPoint, 8);
            if (scales.length > 1 || zeros.length > 1) {
                error = "tensor " + std::to_string(i) + " is quantised per channel";
                return std::nullopt;
            }
            if (scales.length == 1) {
                tensor.scale = r.read<float>(scales.start);
                tensor.zeroPoint = zeros.length ? r.read<int64_t>(zeros.start) : 0;
            }
        }
        model.tensors.push_back(std::move(tensor));
    }
    const auto validIndex = [&](int index, bool optional) {
        // −1 stands for an omitted operand and is accepted only for operator inputs; every other
        // index must name an existing tensor.
        return (optional && index == -1) || (index >= 0 && static_cast<size_t>(index) < model.tensors.size());
    };
    model.inputs = r.ints(subgraph, slot::subgraphInputs);
    model.outputs = r.ints(subgraph, slot::subgraphOutputs);
    for (int index : model.inputs) {
        if (!validIndex(index, false)) {
            error = "an input names a missing tensor";
            return std::nullopt;
        }
    }
    for (int index : model.outputs) {
        if (!validIndex(index, false)) {
            error = "an output names a missing tensor";
            return std::nullopt;
        }
    }

    for (uint32_t i = 0; i < operatorsVec.length && r.ok(); ++i) {
        const Reader::Table o = r.tableAt(operatorsVec, i);
        Operator op;
        // An absent opcode reads as 0, so it picks the first code, and any index past the code
        // list is refused.
        const uint32_t opcode = r.scalar<uint32_t>(o, slot::operatorOpcode, 0);
        if (opcode >= codes.size()) {
            error = "operator " + std::to_string(i) + " has no operator code";
            return std::nullopt;
        }
        op.code = codes[opcode];
        op.inputs = r.ints(o, slot::operatorInputs);
        op.outputs = r.ints(o, slot::operatorOutputs);
        for (int index : op.inputs) {
            if (!validIndex(index, true)) {
                error = "operator " + std::to_string(i) + " names a missing tensor";
                return std::nullopt;
            }
        }
        for (int index : op.outputs) {
            if (!validIndex(index, false)) {
                error = "operator " + std::to_string(i) + " names a missing tensor";
                return std::nullopt;
            }
        }
        // Options are read by the resolved code; an absent options table is not present, so every
        // field takes its fallback.
        op.options = readOptions(r, r.subtable(o, slot::operatorOptions), op.code);
        model.operators.push_back(std::move(op));
    }
    // This single check catches a failure latched in the tensor or operator loop, each of which
    // stops early without reporting.
    if (!r.ok()) {
        error = "the file is truncated or an offset leads outside it";
        return std::nullopt;
    }
    // Both lists must name at least one tensor.
    if (model.inputs.empty() || model.outputs.empty()) {
        error = "the model has no input or no output tensor";
        return std::nullopt;
    }
    return model;
}

} // namespace platform::tflite
