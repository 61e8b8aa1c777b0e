/*
 * Checks where the application's working directory goes and how it is guarded. It is created as
 * virel_nx under TMPDIR with mode 0700, narrowed to 0700 when found wider, refused with
 * std::runtime_error when it is a symbolic link, and removed with its contents. The fixture points
 * TMPDIR at a per-test temporary directory in SetUp and restores the old value in TearDown, so
 * getAppDir, appDirPath and deleteAppDir all work inside it.
 */
#include "card_utils/app_dir.h"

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
        // lstat reads a link itself rather than its target, and the 07777 mask drops the file-type
        // bits so a directory compares as 0700.
        return info.st_mode & 07777;
    }

    QTemporaryDir m_tmp;
    QByteArray m_oldTmp;
};

TEST_F(AppDirTest, CreatedPrivateAndDeletedWithItsContents) {
    const QString path = getAppDir();
    EXPECT_EQ(path, m_tmp.path() + QStringLiteral("/virel_nx"));
    EXPECT_EQ(modeOf(path), 0700u);
    QFile file(path + QStringLiteral("/decrypted.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    deleteAppDir();
    EXPECT_FALSE(QDir(path).exists());
    deleteAppDir();  // nothing there: no error
}

TEST_F(AppDirTest, WideExistingDirectoryIsNarrowed) {
    const QString path = appDirPath();
    // mkdir's mode is cut by the umask, so chmod sets 0777 outright.
    ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), 0777), 0);
    ::chmod(QFile::encodeName(path).constData(), 0777);
    EXPECT_EQ(getAppDir(), path);
    EXPECT_EQ(modeOf(path), 0700u);
}

TEST_F(AppDirTest, SymbolicLinkIsNeitherFollowedNorDeletedThrough) {
    QTemporaryDir target;
    QFile precious(target.filePath(QStringLiteral("precious")));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();
    ASSERT_TRUE(QFile::link(target.path(), appDirPath()));

    // A link in the directory's place is refused, and deleting afterwards must not reach the file
    // in the link's target.
    EXPECT_THROW(getAppDir(), std::runtime_error);
    deleteAppDir();
    EXPECT_TRUE(precious.exists());
}

}  // namespace
