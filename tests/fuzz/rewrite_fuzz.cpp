// The rewrite rule over one arbitrary TIC text, held to the model of the
// manual page's rules (support/rewrite_model.h): the text the TIC file holds
// after it, and whether it was rewritten, kept for a missing data file, one
// of another size or one whose sender's CRC names a renamed copy, or already
// right.
// Both ask the same lookup, a few data names with known CRCs, one of them
// with a copy.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/model_verdict.h"
#include "support/rewrite_model.h"
#include "tic/rewrite.h"

namespace {

std::optional<ModelFile> Known(const std::string& name) {
  if (name == "A.ZIP") return ModelFile{0xCBF43926u, 9};
  if (name == "E.ZIP") return ModelFile{0u, 0};
  if (name == "lz.zip") return ModelFile{0x0035E80Au, 4};
  if (name == "A.ZIP.1") return ModelFile{0x9Fu, 9};
  return std::nullopt;
}

std::vector<std::string> Copies(const std::string& name) {
  if (name == "A.ZIP") return {"A.ZIP.1"};
  return {};
}

DataAnswer Ask(void*, const unsigned char* name, std::size_t length, const SizeClaims&, bool) {
  DataAnswer answer;
  const std::optional<ModelFile> file =
      Known(std::string(reinterpret_cast<const char*>(name), length));
  if (file) {
    answer.kind = Outcome::kRight;
    answer.crc = file->crc;
    answer.size = file->size;
  }
  return answer;
}

CopyAnswer FindCopy(void*, const unsigned char* name, std::size_t length, const SizeClaims& claims,
                    std::uint32_t claim) {
  CopyAnswer answer;
  for (const std::string& copy : Copies(std::string(reinterpret_cast<const char*>(name), length))) {
    const std::optional<ModelFile> file = Known(copy);
    if (file && SizeAgrees(claims, file->size) && file->crc == claim) {
      answer.kind = Outcome::kRenamed;
      answer.copy = MakeShortString(copy.data(), copy.size());
      break;
    }
  }
  return answer;
}

bool Settle(void*, Outcome) {
  return true;
}

bool Collect(void* context, const unsigned char* bytes, std::size_t count) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), count);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const ModelRewrite model = ModelOfRewrite(input, Known, Copies);
  RewriteResult result;
  const Outcome verdict =
      RewriteTicText(data, size, DataLookup{Ask, FindCopy, Settle, nullptr}, false, result);
  std::string text = input;
  if (verdict == Outcome::kFixed) {
    text.clear();
    if (!PutNewText(data, size, false, result, TextSink{Collect, &text})) abort();
  }
  const Outcome expected = VerdictOf(model);
  ReleaseRewrite(result);
  if (text != model.text || verdict != expected) {
    fprintf(stderr, "rewrite differs from the model\n");
    abort();
  }
  return 0;
}
