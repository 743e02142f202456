#include "engine/Mp4Tags.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace qnb {

namespace {

using TBytes = std::vector<std::uint8_t>;

struct TBox {
  std::size_t start = 0;   // of its header
  std::size_t header = 8;  // 16 with a 64-bit size
  std::size_t end = 0;
};

std::uint64_t ReadBig(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

void WriteBig(std::uint8_t* p, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) p[i] = std::uint8_t(v & 0xFF);
}

// The box at pos of a buffer that ends at limit; none when it does not fit.
std::optional<TBox> BoxAt(const TBytes& b, std::size_t pos, std::size_t limit) {
  if (limit - pos < 8) return {};
  std::uint64_t size = ReadBig(&b[pos], 4);
  TBox box{pos, 8, 0};
  if (size == 1) {
    if (limit - pos < 16) return {};
    size = ReadBig(&b[pos + 8], 8);
    box.header = 16;
  } else if (size == 0) {
    size = limit - pos;
  }
  if (size < box.header || size > limit - pos) return {};
  box.end = pos + std::size_t(size);
  return box;
}

bool IsType(const TBytes& b, const TBox& box, const char* type) {
  return std::memcmp(&b[box.start + 4], type, 4) == 0;
}

// The first child of that type between from and to.
std::optional<TBox> FindChild(const TBytes& b, std::size_t from, std::size_t to, const char* type) {
  for (std::size_t pos = from; pos < to;) {
    const std::optional<TBox> box = BoxAt(b, pos, to);
    if (!box) return {};
    if (IsType(b, *box, type)) return box;
    pos = box->end;
  }
  return {};
}

TBytes MakeBox(const char* type, const TBytes& body) {
  TBytes box(8);
  WriteBig(box.data(), 8 + body.size(), 4);
  std::memcpy(&box[4], type, 4);
  box.insert(box.end(), body.begin(), body.end());
  return box;
}

TBytes Text(const std::string& s, std::size_t zeros = 0) {
  TBytes bytes(zeros, 0);
  bytes.insert(bytes.end(), s.begin(), s.end());
  return bytes;
}

TBytes FreeformItem(const std::string& name, const std::string& value) {
  TBytes data = Text(value, 8);
  data[3] = 1;  // UTF-8 text
  TBytes item = MakeBox("mean", Text("com.apple.iTunes", 4));
  const TBytes nameBox = MakeBox("name", Text(name, 4));
  const TBytes dataBox = MakeBox("data", data);
  item.insert(item.end(), nameBox.begin(), nameBox.end());
  item.insert(item.end(), dataBox.begin(), dataBox.end());
  return MakeBox("----", item);
}

// A "meta" box with the handler that marks iTunes items, and no items.
TBytes EmptyMeta() {
  TBytes handler(25, 0);
  std::memcpy(&handler[8], "mdir", 4);
  std::memcpy(&handler[12], "appl", 4);
  TBytes body(4, 0);  // version and flags
  const TBytes hdlr = MakeBox("hdlr", handler);
  body.insert(body.end(), hdlr.begin(), hdlr.end());
  return MakeBox("meta", body);
}

void Grow(TBytes& b, const TBox& box, std::size_t by) {
  if (box.header == 16)
    WriteBig(&b[box.start + 8], ReadBig(&b[box.start + 8], 8) + by, 8);
  else
    WriteBig(&b[box.start], ReadBig(&b[box.start], 4) + by, 4);
}

// Finds the path's boxes in moov (b), making each one that is missing at the
// end of its parent; the boxes of the path, outermost first.
std::vector<TBox> FindOrMakePath(TBytes& b) {
  const char* const path[] = {"udta", "meta", "ilst"};
  std::vector<TBox> chain{*BoxAt(b, 0, b.size())};
  for (const char* type : path) {
    const TBox parent = chain.back();
    // meta is a full box: version and flags before its children.
    const std::size_t first = parent.start + parent.header + (IsType(b, parent, "meta") ? 4 : 0);
    if (std::optional<TBox> child = FindChild(b, first, parent.end, type)) {
      chain.push_back(*child);
      continue;
    }
    const TBytes made = std::strcmp(type, "meta") == 0 ? EmptyMeta() : MakeBox(type, {});
    b.insert(b.begin() + std::ptrdiff_t(parent.end), made.begin(), made.end());
    for (TBox& box : chain) {
      Grow(b, box, made.size());
      box.end += made.size();
    }
    chain.push_back(*BoxAt(b, parent.end, parent.end + made.size()));
  }
  return chain;
}

struct TTopBox {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// The top-level moov of the file and whether it is the file's last box.
std::optional<TTopBox> FindMoov(std::ifstream& in, std::uint64_t fileSize, bool& last) {
  for (std::uint64_t pos = 0; pos + 8 <= fileSize;) {
    std::uint8_t h[16];
    in.seekg(std::streamoff(pos));
    if (!in.read(reinterpret_cast<char*>(h), 8)) return {};
    std::uint64_t size = ReadBig(h, 4);
    if (size == 1) {
      if (!in.read(reinterpret_cast<char*>(h + 8), 8)) return {};
      size = ReadBig(h + 8, 8);
    } else if (size == 0) {
      size = fileSize - pos;
    }
    if (size < 8 || size > fileSize - pos) return {};
    if (std::memcmp(h + 4, "moov", 4) == 0) {
      last = pos + size == fileSize;
      return TTopBox{pos, size};
    }
    pos += size;
  }
  return {};
}

}  // namespace

std::string AddItunesFreeformTags(const std::string& path,
                                  const std::vector<std::pair<std::string, std::string>>& tags) {
  std::error_code ec;
  const std::uint64_t fileSize = std::filesystem::file_size(path, ec);
  if (ec) return "cannot read " + path + ": " + ec.message();
  std::ifstream in(path, std::ios::binary);
  bool last = false;
  const std::optional<TTopBox> moov = FindMoov(in, fileSize, last);
  if (!moov) return "no movie box in " + path;
  TBytes b(std::size_t(moov->size));
  in.seekg(std::streamoff(moov->offset));
  if (!in.read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size())))
    return "cannot read the movie box of " + path;
  in.close();

  // A size of 0 means "to the file's end", which stops being true when the box grows.
  if (ReadBig(b.data(), 4) == 0) WriteBig(b.data(), b.size(), 4);
  const std::vector<TBox> chain = FindOrMakePath(b);
  TBytes items;
  for (const auto& [name, value] : tags) {
    const TBytes item = FreeformItem(name, value);
    items.insert(items.end(), item.begin(), item.end());
  }
  b.insert(b.begin() + std::ptrdiff_t(chain.back().end), items.begin(), items.end());
  for (const TBox& box : chain) Grow(b, box, items.size());

  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!out) return "cannot write " + path;
  if (last) {
    out.close();
    std::filesystem::resize_file(path, moov->offset, ec);
    if (ec) return "cannot write " + path + ": " + ec.message();
    out.open(path, std::ios::binary | std::ios::in | std::ios::out);
  } else {
    out.seekp(std::streamoff(moov->offset + 4));
    out.write("free", 4);  // the old place; the media data does not move
  }
  out.seekp(0, std::ios::end);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  out.flush();
  return out ? std::string() : "cannot write " + path;
}

}  // namespace qnb
