#pragma once

// Files beside a saved file that the writer's clean-up must tell apart: the user's own files whose
// names only look like a leftover (a backup copy, an old copy, the shape of Qt's own temporary
// names), and the temporary files of our writers that a run ended half-way left behind.

#include "core/utils/file_names.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace norvale::test {

struct Leftovers {
    QString folder;
    // Must stay, with their content.
    QStringList users;
    // Must go once a save of the name has succeeded.
    QStringList ours;
};

inline constexpr char kUserFileContent[] = "the user's own file";

// Plants them in `folder` beside a target named `name`, whose temporary files carry the name as
// `inner` (cut where the whole would be too long).
inline Leftovers plantLeftovers(const QString& folder, const QString& name, const QString& inner)
{
    Leftovers planted{folder, {}, {}};
    // Cut where needed, so that each fits the longest name there is.
    for (const QString& ending : {QStringLiteral(".backup"), QStringLiteral(".old001"),
                                  QStringLiteral(".a1B2c3"), QStringLiteral(".bak")}) {
        planted.users << core::leftFileNameLength(name, core::kMaxFileNameLength - ending.size()) + ending;
    }
    const QString head = QLatin1Char('.') + inner + QStringLiteral(".norvale-");
    planted.users << head + QStringLiteral("0123456789AB.part")            // not our digits
                  << head + QStringLiteral("0123456789a.part")             // one digit short
                  << QStringLiteral(".其他.md.norvale-0123456789ab.part"); // another name's
    planted.ours << head + QStringLiteral("0123456789ab.part") << head + QStringLiteral("fedcba987654.part");
    for (const QString& file : planted.users + planted.ours) {
        QFile out(QDir(folder).filePath(file));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly)) << file.toStdString();
        out.write(kUserFileContent);
    }
    return planted;
}

// Each of the user's files is there as it was; none of ours is.
inline void expectOnlyOursRemoved(const Leftovers& planted)
{
    for (const QString& file : planted.users) {
        QFile in(QDir(planted.folder).filePath(file));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << "the user's " << file.toStdString() << " was removed";
        EXPECT_EQ(in.readAll(), QByteArray(kUserFileContent)) << file.toStdString();
    }
    for (const QString& file : planted.ours) {
        EXPECT_FALSE(QFile::exists(QDir(planted.folder).filePath(file)))
            << "our leftover " << file.toStdString() << " stayed";
    }
}

} // namespace norvale::test
