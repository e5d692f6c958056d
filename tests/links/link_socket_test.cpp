// The link socket on its own: a line arrives whole however the peer splits
// it, what is not one line within the limit is dropped without stopping the
// server, and a hand-over with nobody serving says so.

#include "link_socket.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool spin(const std::function<bool()>& done, int ms = 5000) {
  const QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// A raw client that writes `pieces` one at a time, each after the server had
// a turn, and reports whether the server closed the connection.
bool sendInPieces(const QString& path, const QList<QByteArray>& pieces) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray where = QFile::encodeName(path);
  std::memcpy(address.sun_path, where.constData(), size_t(where.size()));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  for (const QByteArray& piece : pieces) {
    if (::send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL) != ssize_t(piece.size())) break;
    spin([] { return false; }, 30);
  }
  ::shutdown(fd, SHUT_WR);
  char byte = 0;
  bool closed = false;
  spin([&] {
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    closed = n == 0 || (n < 0 && errno != EAGAIN);
    return closed;
  });
  ::close(fd);
  return closed;
}

class LinkSocketTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath("links.sock");
    QString error;
    ASSERT_TRUE(server.listen(path, &error)) << error.toStdString();
    server.setOnLine([this](const QString& line) { lines.append(line); });
  }

  QTemporaryDir dir;
  QString path;
  LinkServer server;
  QStringList lines;
};

TEST_F(LinkSocketTest, EachConnectionGivesOneLineOrNothing) {
  struct Case {
    const char* what;
    QList<QByteArray> pieces;
    QStringList expected;
  };
  const QByteArray overlong(LinkServer::kMaxLineBytes + 1, 'x');
  const Case cases[] = {
      {"one write", {"halvix://a\n"}, {"halvix://a"}},
      {"split in three", {"halvix:", "//b", "?c=1\n"}, {"halvix://b?c=1"}},
      {"only the first line counts", {"halvix://c\nhalvix://d\n"}, {"halvix://c"}},
      {"longest allowed", {QByteArray(LinkServer::kMaxLineBytes, 'y') + '\n'}, {QString(LinkServer::kMaxLineBytes, 'y')}},
      {"gone without a line end", {"halvix://e"}, {}},
      {"too long, in pieces", {overlong.left(5000), overlong.mid(5000), "\n"}, {}},
      {"nothing at all", {}, {}},
  };
  for (const Case& c : cases) {
    lines.clear();
    EXPECT_TRUE(sendInPieces(path, c.pieces)) << c.what << ": the connection stays open";
    spin([&] { return lines.size() >= c.expected.size(); }, 1000);
    spin([] { return false; }, 30);
    EXPECT_EQ(lines, c.expected) << c.what;
  }
}

TEST_F(LinkSocketTest, AHandOverReachesTheServerAndNeedsOne) {
  LinkHandOff outcome = LinkHandOff::noAnswer;
  // The hand-over blocks until the line is taken, so the server answers
  // from a thread of the event loop's own.
  std::thread launcher([&] { outcome = handLinkOver(path, "halvix://handed", 500, 5000); });
  ASSERT_TRUE(spin([&] { return !lines.isEmpty(); }));
  launcher.join();
  EXPECT_EQ(outcome, LinkHandOff::done);
  EXPECT_EQ(lines, QStringList{"halvix://handed"});

  // The socket is the user's alone, and it goes with the server.
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
  server.close();
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_EQ(handLinkOver(path, "halvix://late", 200, 200), LinkHandOff::noAnswer);
  EXPECT_EQ(handLinkOver(dir.filePath(QString(200, 'z')), "halvix://far", 200, 200), LinkHandOff::noAnswer)
      << "a path too long for a socket";
}

TEST_F(LinkSocketTest, AHandlerMayCloseTheServerItRunsIn) {
  server.setOnLine([this](const QString& line) {
    lines.append(line);
    server.close();
  });
  EXPECT_TRUE(sendInPieces(path, {"halvix://last\n"}));
  ASSERT_TRUE(spin([&] { return !lines.isEmpty(); }));
  EXPECT_FALSE(QFile::exists(path));
  // Listening again after a close serves again.
  QString error;
  ASSERT_TRUE(server.listen(path, &error)) << error.toStdString();
  server.setOnLine([this](const QString& line) { lines.append(line); });
  EXPECT_TRUE(sendInPieces(path, {"halvix://again\n"}));
  ASSERT_TRUE(spin([&] { return lines.size() == 2; }));
  EXPECT_EQ(lines.last(), "halvix://again");
}

}  // namespace
