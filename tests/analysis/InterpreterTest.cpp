#include "platform/interpreter/Interpreter.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QString modelPath() {
    return testsupport::sourcePath(QStringLiteral("resources/models/face_model_v5.tflite"));
}

QByteArray modelBytes() {
    QFile file(modelPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

} // namespace

TEST(Interpreter, UnusableModelFilesGiveNoInterpreter) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray model = modelBytes();
    ASSERT_GT(model.size(), 1000);
    QByteArray badRoot = model;
    badRoot.replace(0, 4, QByteArray("\xff\xff\xff\x7f", 4)); // root table offset far past the end

    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"missing file", dir.filePath(QStringLiteral("absent.tflite"))},
        {"a folder", dir.path()},
        {"empty file", writeFile(dir, QStringLiteral("empty.tflite"), QByteArray())},
        {"text", writeFile(dir, QStringLiteral("text.tflite"), QByteArray("not a model at all\n"))},
        {"truncated model", writeFile(dir, QStringLiteral("truncated.tflite"), model.left(model.size() / 3))},
        {"root offset out of range", writeFile(dir, QStringLiteral("root.tflite"), badRoot)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::Interpreter::create(c.path), nullptr);
    }
}

TEST(Interpreter, StepsOutOfOrderOrOfTheWrongSizeAreRefused) {
    auto interpreter = platform::Interpreter::create(modelPath());
    ASSERT_NE(interpreter, nullptr);
    EXPECT_EQ(interpreter->inputShape(), QList<int>({1, 80, 80, 3}));
    const QByteArray input(80 * 80 * 3 * 4, '\0');

    EXPECT_FALSE(interpreter->copyToInputTensor(input)) << "before allocateTensors";
    EXPECT_FALSE(interpreter->invoke()) << "before allocateTensors";
    EXPECT_FALSE(interpreter->outputTensor(0).has_value());

    ASSERT_TRUE(interpreter->allocateTensors());
    EXPECT_FALSE(interpreter->copyToInputTensor(input.left(input.size() - 4)));
    EXPECT_FALSE(interpreter->copyToInputTensor(input + QByteArray(4, '\0')));
    EXPECT_FALSE(interpreter->copyToInputTensor(input, 1));
    EXPECT_FALSE(interpreter->outputTensor(0).has_value()) << "before invoke";

    ASSERT_TRUE(interpreter->copyToInputTensor(input));
    ASSERT_TRUE(interpreter->invoke());
    EXPECT_FALSE(interpreter->outputTensor(1).has_value());
    const auto output = interpreter->outputTensor(0);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->shape, QList<int>({1, 2}));
    ASSERT_EQ(output->data.size(), 2 * 4);
    const auto* values = reinterpret_cast<const float*>(output->data.constData());
    EXPECT_NEAR(values[0] + values[1], 1.0f, 1e-5f) << "a softmax";
}
