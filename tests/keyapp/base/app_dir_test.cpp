// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/app_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

namespace {

// Points the temporary directory at a private folder for each test.
class AppDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    }
    void TearDown() override { qputenv("TMPDIR", m_oldTmp); }

    static mode_t modeOf(const QString& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
        return info.st_mode & 07777;
    }

    QTemporaryDir m_tmp;
    QByteArray m_oldTmp;
};

TEST_F(AppDirTest, CreatedPrivateAndDeletedWithItsContents) {
    const QString path = getAppDir();
    EXPECT_TRUE(path.startsWith(m_tmp.path() + QStringLiteral("/virel_nx-"))) << path.toStdString();
    EXPECT_EQ(modeOf(path), 0700u);
    EXPECT_EQ(appDirPath(), path);
    QFile file(path + QStringLiteral("/decrypted.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    deleteAppDir();
    EXPECT_FALSE(QDir(path).exists());
    deleteAppDir();  // nothing there: no error
    EXPECT_EQ(modeOf(getAppDir()), 0700u) << "the next use creates it again";
}

// Another local user who takes the old fixed name, or the name of our directory after we deleted it, blocks nothing
// and has nothing followed.
TEST_F(AppDirTest, NamesTakenByOthersNeitherBlockNorAreFollowed) {
    QTemporaryDir target;
    QFile precious(target.filePath(QStringLiteral("precious")));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();
    ASSERT_TRUE(QFile::link(target.path(), m_tmp.filePath(QStringLiteral("virel_nx"))));

    const QString first = getAppDir();
    deleteAppDir();
    ASSERT_TRUE(QFile::link(target.path(), first));
    const QString second = getAppDir();
    EXPECT_NE(second, first);
    EXPECT_EQ(modeOf(second), 0700u);
    deleteAppDir();
    EXPECT_TRUE(precious.exists());
}

}  // namespace
