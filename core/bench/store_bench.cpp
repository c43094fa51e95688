// Field encryption and reading back an encrypted roster.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/crypto.h"
#include "core/schema.h"
#include "core/store.h"

namespace kestrowan::core {
namespace {

const Crypto& benchCrypto() {
  static const Crypto crypto(std::string(32, '\x5a'));
  return crypto;
}

// 200 bytes of Korean text (three bytes per syllable) and two blanks.
std::string koreanText() {
  std::string text;
  const std::string syllables[] = {"학", "생", "의", " ", "상", "담", "기", "록"};
  for (size_t i = 0; text.size() < 198; ++i) text += syllables[i % 8];
  text.resize(198);
  while (text.size() < 200) text += ' ';
  return text;
}

void BM_EncryptDecryptKorean200(benchmark::State& state) {
  const Crypto& crypto = benchCrypto();
  const std::string plain = koreanText();
  for (auto _ : state) {
    const std::string stored = crypto.Encrypt(plain);
    benchmark::DoNotOptimize(crypto.Decrypt(stored));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
}
BENCHMARK(BM_EncryptDecryptKorean200);

class RosterFixture : public benchmark::Fixture {
 public:
  void SetUp(const benchmark::State&) override {
    if (store_) return;
    std::string dir = (std::filesystem::temp_directory_path() / "kestrowan-bench-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = dir;
    store_ = Store::open(dir_ / "secure_local.db");
    store_->with([](Connection& c) {
      applyConnectionPragmas(c);
      createSchema(c);
      addStartupColumns(c);
      Transaction tx(c);
      Statement insert = c.prepare(
          "INSERT INTO local_students (id, student_number, name, grade, class_num, gender, parent_phone, "
          "parent_phone2) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
      for (int i = 0; i < 1000; ++i) {
        insert.bindAll("s" + std::to_string(i), i % 30 + 1, "김학생" + std::to_string(i), i / 300 + 1, i / 30 % 10 + 1,
                       "남", benchCrypto().encryptLocalPhone("010-1234-" + std::to_string(1000 + i)),
                       benchCrypto().encryptLocalPhone("010-5678-" + std::to_string(1000 + i)));
        insert.run();
        insert.reset();
      }
      tx.commit();
    });
  }
  ~RosterFixture() override {
    store_.reset();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

 protected:
  std::filesystem::path dir_;
  std::unique_ptr<Store> store_;
};

struct StudentRow {
  std::string id, name, gender, phone, phone2;
  int64_t number, grade, class_num;
};

BENCHMARK_DEFINE_F(RosterFixture, ReadBack1000StudentsTwoPhones)(benchmark::State& state) {
  const Crypto& crypto = benchCrypto();
  std::vector<StudentRow> rows;
  rows.reserve(1000);
  for (auto _ : state) {
    rows.clear();
    store_->with([&](Connection& c) {
      Statement stmt = c.prepare(
          "SELECT id, student_number, name, grade, class_num, gender, parent_phone, parent_phone2 "
          "FROM local_students ORDER BY grade, class_num, student_number");
      while (stmt.step()) {
        rows.push_back({stmt.text(0), stmt.text(2), stmt.text(5), crypto.decryptLocalPhone(stmt.text(6)),
                        crypto.decryptLocalPhone(stmt.text(7)), stmt.integer(1), stmt.integer(3), stmt.integer(4)});
      }
    });
    benchmark::DoNotOptimize(rows.data());
  }
  if (rows.size() != 1000 || rows.front().phone.rfind("010-1234-", 0) != 0) state.SkipWithError("wrong rows");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK_REGISTER_F(RosterFixture, ReadBack1000StudentsTwoPhones)->Unit(benchmark::kMillisecond);

// The decryption alone, for the 2,000 phone fields of 1,000 students.
void BM_Decrypt2000PhoneFields(benchmark::State& state) {
  const Crypto& crypto = benchCrypto();
  std::vector<std::string> fields;
  for (int i = 0; i < 2000; ++i) fields.push_back(crypto.encryptLocalPhone("010-1234-" + std::to_string(1000 + i)));
  for (auto _ : state) {
    for (const auto& f : fields) benchmark::DoNotOptimize(crypto.decryptLocalPhone(f));
  }
}
BENCHMARK(BM_Decrypt2000PhoneFields)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrowan::core

BENCHMARK_MAIN();
