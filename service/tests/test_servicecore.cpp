// Password hashes, form parsing and the configuration file.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "service/formparser.h"
#include "service/passwordhash.h"
#include "service/serviceconfig.h"
#include "service/storagequota.h"
#include "testsupport/testenv.h"

namespace {

TEST(PasswordHash, VerifiesOnlyTheRightPassword) {
  std::string hash = service::HashPassword("s3cret&=x", 1000);
  ASSERT_TRUE(service::IsPasswordHash(hash));
  // The stored form starts with the scheme name and the iteration count and never contains the
  // password text.
  EXPECT_EQ(hash.rfind("pbkdf2-sha256$1000$", 0), 0u);
  EXPECT_EQ(hash.find("s3cret"), std::string::npos);
  EXPECT_TRUE(service::VerifyPassword("s3cret&=x", hash));
  EXPECT_FALSE(service::VerifyPassword("s3cret&=X", hash));
  EXPECT_FALSE(service::VerifyPassword("", hash));
  EXPECT_NE(service::HashPassword("s3cret&=x", 1000), hash);  // fresh salt every time
  // Malformed strings fail both checks: a plain password, zero iterations, non-hex fields, an
  // empty last field and short hex fields.
  for (const char* bad : {"", "s3cret&=x", "pbkdf2-sha256$0$00$00", "pbkdf2-sha256$10$zz$" ,
                          "pbkdf2-sha256$10$0011$0011"}) {
    EXPECT_FALSE(service::IsPasswordHash(bad)) << bad;
    EXPECT_FALSE(service::VerifyPassword("s3cret&=x", bad)) << bad;
  }
}

TEST(ParseForm, ReadsFieldsStrictly) {
  service::FormFields fields;
  std::string error;
  // Four fields result: the empty pair between && is skipped, + becomes a space, and escapes are
  // read in either case (%26, %3d).
  ASSERT_TRUE(service::ParseForm("orgid=A%26B&password=p%3dw+x&req=1&&empty=", fields, error)) << error;
  EXPECT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields["orgid"], "A&B");
  EXPECT_EQ(fields["password"], "p=w x");
  EXPECT_EQ(fields["empty"], "");
  EXPECT_TRUE(service::ParseForm("", fields, error));
  EXPECT_TRUE(fields.empty());
  // Refused: a name without '=', an empty name, a repeated name, bad or cut-off escapes, and a
  // name with a space or an escape in it; each refusal sets error.
  for (const char* bad : {"novalue", "=x", "a=1&a=2", "a=%zz", "a=%4", "na me=1", "a%20b=1"}) {
    EXPECT_FALSE(service::ParseForm(bad, fields, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST(ServiceConfig, ReadsEverySection) {
  std::string hash = service::HashPassword("pw", 1000);
  std::string key = service::HashPassword("key", 1000);
  std::string text =
      "# comment\n[service]\nlisten = 0.0.0.0\nport = 8443\ndata = var\ncertificate = /etc/c.pem\n"
      "private_key = k.pem\nmax_body = 2048\nmax_uploads_bytes = 40960\n\n"
      "[mail]\nrelay = smtp://relay.example.org:25\n"
      "starttls = yes\nallowed_domains = Example.org, example.com\nmax_spool_bytes = 0\n\n"
      "[organisation ACME-1]\n"
      "password = " + hash + "\nsubmit_key = " + key + "\n";
  service::ServiceConfig config;
  std::string error;
  // Relative paths (data, private_key) are resolved against the given base folder while absolute
  // ones stay as written; allowed_domains is split on commas and lowercased.
  ASSERT_TRUE(service::ParseServiceConfig(text, "/srv/t", config, error)) << error;
  EXPECT_EQ(config.listen, "0.0.0.0");
  EXPECT_EQ(config.port, 8443);
  EXPECT_EQ(config.dataFolder, "/srv/t/var");
  EXPECT_EQ(config.PagesFolder(), "/srv/t/var/pages");
  EXPECT_EQ(config.certificate, "/etc/c.pem");
  EXPECT_EQ(config.privateKey, "/srv/t/k.pem");
  EXPECT_EQ(config.maxBody, 2048u);
  EXPECT_EQ(config.maxUploadsBytes, 40960u);
  // An explicit limit of 0 is kept as given, not replaced by the default.
  EXPECT_EQ(config.maxSpoolBytes, 0u);
  EXPECT_TRUE(config.mailStartTls);
  EXPECT_EQ(config.mailAllowedDomains, (std::vector<std::string>{"example.org", "example.com"}));
  ASSERT_EQ(config.organisations.count("ACME-1"), 1u);
  EXPECT_EQ(config.organisations["ACME-1"].passwordHash, hash);
  EXPECT_EQ(config.organisations["ACME-1"].submitKeyHash, key);
}

TEST(ServiceConfig, RefusesMistakesAndClearPasswords) {
  std::string hash = service::HashPassword("pw", 1000);
  // Each case has one mistake: a clear password, no password, a name with path parts, a port out
  // of range or not a number, an unknown key or section, a key outside any section, a certificate
  // alone, a relay without scheme, an unclosed bracket, a negative, suffixed or overflowing size,
  // or a key in the wrong section.
  const char* cases[] = {
      "[organisation ACME]\npassword = pw\n",            // never in the clear
      "[organisation ACME]\nsubmit_key = ",               // no password at all
      "[organisation ../etc]\n",
      "[service]\nport = 70000\n",
      "[service]\nport = x\n",
      "[service]\ncolour = red\n",
      "[elsewhere]\n",
      "port = 1\n",
      "[service]\ncertificate = c.pem\n",
      "[mail]\nrelay = mail.example.org\n",
      "[service\n",
      "[service]\nmax_uploads_bytes = -1\n",
      "[service]\nmax_uploads_bytes = 2G\n",
      "[service]\nmax_spool_bytes = 4096\n",     // a mail setting
      "[mail]\nmax_spool_bytes = 99999999999999999\n",
  };
  for (const char* text : cases) {
    service::ServiceConfig config;
    std::string error;
    EXPECT_FALSE(service::ParseServiceConfig(text, "/x", config, error)) << text;
    EXPECT_FALSE(error.empty());
    // The error text must not echo the clear password line.
    EXPECT_EQ(error.find("pw\n"), std::string::npos);
  }
  service::ServiceConfig config;
  std::string error;
  EXPECT_TRUE(service::ParseServiceConfig("[organisation A]\npassword = " + hash + "\n", "/x", config, error));
  EXPECT_EQ(config.maxUploadsBytes, 1ULL << 30);  // stores are capped unless told otherwise
  EXPECT_EQ(config.maxSpoolBytes, 1ULL << 30);
}

TEST(StorageQuota, CountsWhatIsThereAndNeverPassesTheLimit) {
  // FileCharge rounds a size up to whole 4096-byte blocks, charging one block even for an empty
  // file.
  EXPECT_EQ(service::StorageQuota::FileCharge(0), 4096u);
  EXPECT_EQ(service::StorageQuota::FileCharge(4096), 4096u);
  EXPECT_EQ(service::StorageQuota::FileCharge(4097), 8192u);

  std::string folder = testsupport::MakeTempDir("quota");
  testsupport::WriteFile(folder + "/old/item.bin", std::string(5000, 'x'));  // a folder and two blocks
  service::StorageQuota quota(folder, 20 * 4096);
  uint64_t used = 0;
  // The existing folder and its 5000-byte file count as 3 blocks, so 18 more would make 21 of 20
  // and are refused; used reports the current total.
  EXPECT_FALSE(quota.Reserve(18 * 4096, used));
  EXPECT_EQ(used, 3 * 4096u);
  // Many threads at once: exactly the room left is handed out.
  std::atomic<int> granted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        uint64_t seen = 0;
        if (quota.Reserve(4096, seen)) ++granted;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // 17 blocks were free (20 minus 3), so the 80 single-block requests from 8 threads must succeed
  // exactly 17 times.
  EXPECT_EQ(granted.load(), 17);
  EXPECT_FALSE(quota.Reserve(1, used));
  EXPECT_EQ(used, 20 * 4096u);
  quota.Release(2 * 4096);  // an item that was not stored after all
  EXPECT_TRUE(quota.Reserve(2 * 4096, used));
  EXPECT_FALSE(quota.Reserve(1, used));
  // A limit of 0 refuses every reservation.
  service::StorageQuota none(folder, 0);
  EXPECT_FALSE(none.Reserve(1, used));
}

}  // namespace
