#include "TokenizerFixtures.h"

#include "core/json/JsonCoding.h"

#include <QFile>

#include <zlib.h>

#include <stdexcept>

namespace vx::test {

QString tokenizerFixturePath(const QString& name)
{
    return QStringLiteral(VX_TOKENIZER_FIXTURES "/") + name;
}

QByteArray readFixtureFile(const QString& path)
{
    if (!path.endsWith(QStringLiteral(".gz"))) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot open fixture " + path.toStdString());
        return file.readAll();
    }
    gzFile file = gzopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        throw std::runtime_error("cannot open fixture " + path.toStdString());
    QByteArray bytes;
    char buffer[1 << 16];
    int read = 0;
    while ((read = gzread(file, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, read);
    const bool failed = read < 0;
    gzclose(file);
    if (failed)
        throw std::runtime_error("cannot decompress fixture " + path.toStdString());
    return bytes;
}

const Json& qwen3TokenizerData()
{
    static const Json data = json::parse(readFixtureFile(tokenizerFixturePath(QStringLiteral("qwen3/tokenizer.json.gz"))));
    return data;
}

const Json& qwen3TokenizerConfiguration()
{
    static const Json configuration =
        json::parse(readFixtureFile(tokenizerFixturePath(QStringLiteral("qwen3/tokenizer_config.json"))));
    return configuration;
}

const Tokenizer& qwen3Tokenizer()
{
    static const Tokenizer tokenizer(qwen3TokenizerConfiguration(), qwen3TokenizerData());
    return tokenizer;
}

} // namespace vx::test
