/*
 * Three fuzz properties, each returning empty text when it held and a description when it broke.
 * The reply reader check decodes a preamble into segment sizes and a read pattern. It feeds the
 * same stream to one reader in those segments and to another in one piece, and requires equal
 * units, equal endings and bounded unread data. The header check requires harmless fields,
 * identical results from parsing twice and empty fields after clear(). The settings check writes
 * each input to a fresh file in a shared private folder and requires a read warning exactly for
 * the entries that are not strings.
 */
#include "fuzz/FuzzTargets.h"

#include "mail/HeaderHolder.h"
#include "platform/files/SettingsFile.h"
#include "pop3/ReplyReader.h"
#include "settings/SettingsStore.h"
#include "support/Recorders.h"

#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <algorithm>

namespace fuzz {

namespace {

using pop3::ReplyReader;

// What a reader made of a stream: each unit read, then how it ended.
struct Reading
{
    // Units in the order they were read, bodies and status lines alike.
    QList<QByteArray> units;
    // Stays NeedMore unless a read failed, so the two readings compare equal however their streams
    // stopped.
    ReplyReader::Result end = ReplyReader::Result::NeedMore;
    QString error;
    // Only the first broken property is kept.
    QString broken; // a property of the reader that did not hold
};

// The preamble of a reply reader input.
struct Plan
{
    // Without a preamble the stream is fed one byte at a time.
    QList<qsizetype> segmentSizes { 1 };
    quint8 bodyReads = 0; // bit n set: the unit after n mod 8 is a body, else a status line
    QByteArray stream;
};

// Example: bytes 0x83 0x02 0x04 0x09 0x10 0x05 then data give times 1 << 3 = 8, three sizes 5, 10
// and 17, and bodies at units 0 and 2 of each eight. An input under 3 bytes is the stream itself.
Plan planOf(QByteArrayView input)
{
    Plan plan;
    if (input.size() < 3) {
        plan.stream = input.toByteArray();
        return plan;
    }
    const quint8 repeat = static_cast<quint8>(input[0]);
    const qsizetype sizeCount = static_cast<quint8>(input[1]) % 8 + 1;
    input = input.sliced(2);
    plan.segmentSizes.clear();
    for (qsizetype i = 0; i < sizeCount && !input.isEmpty(); ++i) {
        plan.segmentSizes.append(static_cast<quint8>(input[0]) + 1);
        input = input.sliced(1);
    }
    if (!input.isEmpty()) {
        plan.bodyReads = static_cast<quint8>(input[0]);
        input = input.sliced(1);
    }
    // A set top bit repeats the bytes up to 128 times, so short inputs can reach the size caps.
    const int times = (repeat & 0x80) ? 1 << (repeat & 7) : 1;
    plan.stream = input.toByteArray().repeated(times);
    return plan;
}

// Checks run in a fixed order, so a unit breaking several rules reports the first one.
QString unitProblem(const QByteArray &unit, bool body)
{
    if (unit.contains('\0'))
        return QStringLiteral("a NUL byte was let through");
    if (!body && unit.size() > ReplyReader::MaxLineLength)
        return QStringLiteral("a line over the cap was let through");
    if (!body && unit.contains('\n'))
        return QStringLiteral("a status line holds a line feed");
    if (body && unit.size() > ReplyReader::MaxBodySize)
        return QStringLiteral("a body over the cap was let through");
    if (body && !unit.isEmpty() && !unit.endsWith("\r\n"))
        return QStringLiteral("a body does not end in CRLF");
    return {};
}

// Reads every unit that is complete, as the client does after each read from the socket.
void readUnits(ReplyReader &reader, quint8 bodyReads, Reading &reading)
{
    while (reading.end != ReplyReader::Result::Failed) {
        // The pattern repeats every eight units, so unit 9 is read the same way as unit 1.
        const bool body = bodyReads & (1u << (reading.units.size() % 8));
        QByteArray unit;
        const ReplyReader::Result result = body ? reader.readBody(unit) : reader.readLine(unit);
        if (result == ReplyReader::Result::NeedMore) {
            // Whatever is left unread is at most one line still to be ended.
            if (reader.pending() > ReplyReader::MaxLineLength + 1)
                reading.broken = QStringLiteral("%1 unread bytes kept").arg(reader.pending());
            return;
        }
        reading.end = result;
        if (result == ReplyReader::Result::Failed) {
            reading.error = reader.error();
            return;
        }
        if (reading.broken.isEmpty())
            reading.broken = unitProblem(unit, body);
        reading.units.append(unit);
    }
}

// Segment sizes are used in turn and cycled; the last segment is cut to the bytes left. After each
// append every complete unit is read, and reading stops at the first failure.
Reading readInSegments(const Plan &plan)
{
    ReplyReader reader;
    Reading reading;
    qsizetype at = 0;
    for (qsizetype segment = 0; at < plan.stream.size(); ++segment) {
        const qsizetype size = std::min(
            plan.segmentSizes.at(segment % plan.segmentSizes.size()), plan.stream.size() - at);
        reader.append(QByteArrayView(plan.stream).sliced(at, size));
        at += size;
        readUnits(reader, plan.bodyReads, reading);
        if (reading.end == ReplyReader::Result::Failed)
            break;
    }
    if (reading.end != ReplyReader::Result::Failed)
        reading.end = ReplyReader::Result::NeedMore;
    return reading;
}

// Gives the reference result: the whole stream appended at once, then read in one pass.
Reading readWhole(const Plan &plan)
{
    ReplyReader reader;
    Reading reading;
    reader.append(plan.stream);
    readUnits(reader, plan.bodyReads, reading);
    if (reading.end != ReplyReader::Result::Failed)
        reading.end = ReplyReader::Result::NeedMore;
    return reading;
}

// Characters that would start a new line or turn the text around in a notification.
bool isHarmful(char16_t c)
{
    // Covers C0 controls, DEL and C1 controls, line and paragraph separators, bidirectional
    // embeddings and overrides, and isolates.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029
        || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString harmfulField(const mail::HeaderHolder &holder)
{
    for (const QString &field : { holder.fromName(), holder.fromAddress(), holder.subject() }) {
        if (std::any_of(
                field.cbegin(), field.cend(), [](QChar c) { return isHarmful(c.unicode()); }))
            return QStringLiteral("a field keeps a control character: \"%1\"").arg(field);
    }
    return {};
}

// A private folder with the password key made once, so that protected values are really opened.
struct SettingsFolder
{
    // The members are built before this body runs, so the vault exists when its key is made.
    SettingsFolder() { vault.protect("key made"); }

    QTemporaryDir folder;
    SodiumVault vault { folder.filePath(QStringLiteral("key")) };
    AutostartRecorder autostart;
    // Counts inputs so that each gets its own file name.
    int files = 0;
};

// Must match the store's read warning text exactly.
const QString SettingsReadError = QStringLiteral(
    "Ooops ! Problème d'enregistrement au cours de l'utilisation de votre\r\nbase de registre ! "
    "Merci de contacter le concepteur du logiciel.");

} // namespace

// Problems are reported in a fixed order: broken properties of the segmented reading, then of the
// whole reading, then differing units, then differing endings.
QString replyReader(QByteArrayView input)
{
    const Plan plan = planOf(input);
    const Reading segmented = readInSegments(plan);
    const Reading whole = readWhole(plan);
    if (!segmented.broken.isEmpty())
        return segmented.broken;
    if (!whole.broken.isEmpty())
        return whole.broken;
    if (segmented.units != whole.units)
        return QStringLiteral("segments read %1 units, one piece %2 (or different ones)")
            .arg(segmented.units.size())
            .arg(whole.units.size());
    if (segmented.end != whole.end || segmented.error != whole.error)
        return QStringLiteral("segments end with \"%1\", one piece with \"%2\"")
            .arg(segmented.error, whole.error);
    return {};
}

QString headerHolder(QByteArrayView input)
{
    const QByteArray raw = input.toByteArray();
    mail::HeaderHolder holder;
    holder.setHeader(raw);
    // Kept to compare with a second parse of the same bytes.
    const QString first[] = { holder.fromName(), holder.fromAddress(), holder.subject() };
    if (QString harmful = harmfulField(holder); !harmful.isEmpty())
        return harmful;
    holder.setHeader(raw);
    const QString second[] = { holder.fromName(), holder.fromAddress(), holder.subject() };
    if (!std::equal(std::begin(first), std::end(first), std::begin(second)))
        return QStringLiteral("the same header read twice gave different fields");
    // After clear() all three fields must be empty.
    holder.clear();
    if (!holder.fromName().isEmpty() || !holder.fromAddress().isEmpty()
        || !holder.subject().isEmpty())
        return QStringLiteral("clear() left a field");
    return {};
}

QString settingsFile(QByteArrayView input)
{
    // Shared by every input in the process, so the key is made only once.
    static SettingsFolder shared;
    // A new name per input: the settings cache must not hand back an earlier file of one size.
    const QString path
        = shared.folder.filePath(QStringLiteral("Tarvemo%1.conf").arg(++shared.files));
    QFile file(path);
    // A short or failed write is reported as the result rather than checked further.
    if (!file.open(QIODevice::WriteOnly) || file.write(input.data(), input.size()) != input.size())
        return QStringLiteral("cannot write %1").arg(path);
    file.close();

    IniSettingsFile settings(path);
    PromptRecorder prompts;
    SettingsStore store(settings, shared.vault, shared.autostart, prompts);
    int notStrings = 0;
    QString broken;
    for (int number = 2; number <= 23; ++number) {
        const QString name = QStringLiteral("%1").arg(number, 2, 10, QChar(u'0'));
        const int warningsBefore = prompts.shown.size();
        const QString value = store.ReadSetting(name);
        // The file's own status for the name decides whether a warning is due: one for a
        // non-string entry, none otherwise.
        const bool notString = settings.read(name).status == SettingsFile::Status::NotString;
        notStrings += notString ? 1 : 0;
        if (prompts.shown.size() != warningsBefore + (notString ? 1 : 0))
            broken = QStringLiteral("reading %1 warned %2 times")
                         .arg(name)
                         .arg(prompts.shown.size() - warningsBefore);
        else if (notString && !value.isEmpty())
            broken = QStringLiteral("%1 is not a string but read as \"%2\"").arg(name, value);
    }
    // The input file is removed once the names are read, whatever the checks found.
    QFile::remove(path);
    if (!broken.isEmpty())
        return broken;
    // Every warning counted must be the read error text, not merely the right number of prompts.
    if (prompts.texts(Prompts::Kind::Warning).count(SettingsReadError) != notStrings)
        return QStringLiteral("the read warnings are not the read error text");
    return {};
}

} // namespace fuzz
