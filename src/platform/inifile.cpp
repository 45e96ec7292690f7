#include "inifile.h"

#include <INIReader.h>
#include <QFile>
#include <QStringDecoder>

namespace {
std::string key(const QString &text)
{
    return text.toUtf8().toStdString();
}

// Files written on Windows are often in the ANSI code page rather than UTF-8.
QString decode(const std::string &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (utf8.hasError()) text = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    return text;
}

// The reader cuts longer lines and reads their rest as a line of its own; such a line must not pass for a
// shorter value.
int firstLongLine(const QByteArray &content)
{
    int number = 0;
    for (const QByteArray &line : content.split('\n')) {
        ++number;
        if (line.size() - (line.endsWith('\r') ? 1 : 0) > TIniFile::kMaxLine) return number;
    }
    return 0;
}
} // namespace

TIniFile::TIniFile(const QString &fileName) : m_fileName(fileName)
{
    QFile file(fileName);
    QByteArray content;
    if (file.open(QIODevice::ReadOnly)) {
        m_exists = true;
        content = file.readAll();
    }
    m_reader = std::make_unique<INIReader>(content.constData(), size_t(content.size()));
    m_longLine = firstLongLine(content);
}

TIniFile::~TIniFile() = default;

bool TIniFile::valueExists(const QString &section, const QString &name) const
{
    return m_reader->HasValue(key(section), key(name));
}

QString TIniFile::readString(const QString &section, const QString &name, const QString &defaultValue) const
{
    if (!valueExists(section, name)) return defaultValue;
    std::string value = m_reader->Get(key(section), key(name), std::string());
    // A key written twice, or an indented line after it, comes back joined with line breaks: the first
    // value is the one that counts.
    if (const size_t cut = value.find('\n'); cut != std::string::npos) value.resize(cut);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return decode(value);
}

int TIniFile::readInteger(const QString &section, const QString &name, int defaultValue) const
{
    bool ok = false;
    const int value = readString(section, name).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}
