#pragma once

#include <QString>
#include <memory>

class INIReader;

// Reads an INI file the way the Windows programs of the installation read it: values are kept as written
// (a backslash is a backslash: "C:\Vorn\Dados\VORN.FDB"), sections and keys are found whatever their case,
// and the first of two equal keys counts. A comment starts with ";" or "#" at the start of a line, or with
// ";" after a space inside a line (so no value can hold " ;"). Double quotes around a value are dropped, as
// Windows drops them. A missing file reads as empty.
class TIniFile
{
public:
    explicit TIniFile(const QString &fileName);
    ~TIniFile();
    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    QString fileName() const { return m_fileName; }
    bool exists() const { return m_exists; }
    // Number of the first line longer than the reader takes whole (kMaxLine bytes), 0 when none is. Such a
    // line would be read cut short. Lines that are neither a section, a comment nor "key=value" are skipped.
    int longLine() const { return m_longLine; }

    bool valueExists(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    // The default also when the value is not a whole number.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;

    // The longest line the reader takes whole, in bytes.
    static constexpr int kMaxLine = 199;

private:
    QString m_fileName;
    std::unique_ptr<INIReader> m_reader;
    bool m_exists = false;
    int m_longLine = 0;
};
