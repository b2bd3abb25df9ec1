// SPDX-License-Identifier: Zlib
// Finding a game on the local network: two network namespaces joined by a
// veth pair, made and removed by the test, stand for two machines on one
// home network. A host listens in one; a joiner given no address in the
// other finds it by its broadcast probe and plays a session with it. Needs
// root (network namespaces); skipped otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string kReplay = NR_BINARY_DIR "/neonrally-replay";

int Sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class LanOfTwoNamespaces : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0 || Sh("command -v ip") != 0) GTEST_SKIP() << "needs root and ip(8) for network namespaces";
    const std::string id = std::to_string(getpid());
    a_ = "nrlana" + id;
    b_ = "nrlanb" + id;
    dir_ = testing::TempDir() + "nrlan" + id;
    made_ = true;
    ASSERT_EQ(Sh("mkdir -p " + dir_), 0);
    ASSERT_EQ(Sh("ip netns add " + a_), 0);
    ASSERT_EQ(Sh("ip netns add " + b_), 0);
    ASSERT_EQ(Sh("ip link add nrveth0 netns " + a_ + " type veth peer name nrveth1 netns " + b_), 0);
    ASSERT_EQ(Sh("ip -n " + a_ + " addr add 10.77.0.1/24 broadcast + dev nrveth0"), 0);
    ASSERT_EQ(Sh("ip -n " + b_ + " addr add 10.77.0.2/24 broadcast + dev nrveth1"), 0);
    for (const std::string* ns : {&a_, &b_}) ASSERT_EQ(Sh("ip -n " + *ns + " link set lo up"), 0);
    ASSERT_EQ(Sh("ip -n " + a_ + " link set nrveth0 up"), 0);
    ASSERT_EQ(Sh("ip -n " + b_ + " link set nrveth1 up"), 0);
  }
  // The namespaces (and the veth pair with them) go, whatever failed.
  void TearDown() override {
    if (!made_) return;
    Sh("ip netns del " + a_);
    Sh("ip netns del " + b_);
    Sh("rm -rf " + dir_);
  }
  std::string in(const std::string& ns, const std::string& command) const {
    return "ip netns exec " + ns + " timeout 60 " + command;
  }

  std::string a_, b_, dir_;
  bool made_ = false;
};

TEST_F(LanOfTwoNamespaces, AJoinerWithoutAnAddressFindsTheHostAndPlays) {
  std::ofstream(dir_ + "/host.txt") << "# SPDX-License-Identifier: Zlib\n0 tap SPACE\n";
  std::ofstream(dir_ + "/join.txt") << "# SPDX-License-Identifier: Zlib\n0 tap SPACE\n";
  const std::string host = in(a_, kReplay + " --host 7640 --input " + dir_ + "/host.txt --frames 400 2>" + dir_ +
                                      "/host.err");
  const std::string join =
      in(b_, kReplay + " --join --input " + dir_ + "/join.txt --frames 400 2>" + dir_ + "/join.err");
  ASSERT_EQ(std::system(("(" + host + ") & sleep 0.3; " + join + "; wait").c_str()), 0)
      << Read(dir_ + "/host.err") << Read(dir_ + "/join.err");
  const std::string he = Read(dir_ + "/host.err"), je = Read(dir_ + "/join.err");
  EXPECT_NE(je.find("found a game at 10.77.0.1:7640"), std::string::npos) << je;
  EXPECT_NE(je.find("online match with player 1"), std::string::npos) << je;
  EXPECT_NE(he.find("online match with player 2"), std::string::npos) << he;
}

}  // namespace
