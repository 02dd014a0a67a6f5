#include "win/sound_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

// libsndfile's reading position over a SoundBytes.
struct Cursor {
  SoundBytes& bytes;
  std::int64_t size;
  std::int64_t at = 0;
};

sf_count_t CursorSize(void* user) { return static_cast<Cursor*>(user)->size; }

sf_count_t CursorSeek(sf_count_t offset, int whence, void* user) {
  auto* cursor = static_cast<Cursor*>(user);
  std::int64_t base = 0;
  if (whence == SEEK_CUR) base = cursor->at;
  if (whence == SEEK_END) base = cursor->size;
  // Offsets from a header are not trusted: no overflow, never before the start.
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
  cursor->at = base + offset;
  return cursor->at;
}

sf_count_t CursorRead(void* to, sf_count_t count, void* user) {
  auto* cursor = static_cast<Cursor*>(user);
  if (count <= 0 || cursor->at >= cursor->size) return 0;
  const std::int64_t read = cursor->bytes.ReadAt(to, std::min<std::int64_t>(count, cursor->size - cursor->at), cursor->at);
  if (read > 0) cursor->at += read;
  return std::max<std::int64_t>(read, 0);
}

sf_count_t CursorWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t CursorTell(void* user) { return static_cast<Cursor*>(user)->at; }

struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

// The size a chunk's header announces, when libsndfile met the chunk.
std::optional<std::uint32_t> ChunkLength(SNDFILE* file, const char* id) {
  SF_CHUNK_INFO wanted{};
  std::strncpy(wanted.id, id, sizeof(wanted.id) - 1);
  wanted.id_size = static_cast<unsigned>(std::strlen(id));
  SF_CHUNK_ITERATOR* chunk = sf_get_chunk_iterator(file, &wanted);
  if (chunk == nullptr) return std::nullopt;
  SF_CHUNK_INFO found{};
  if (sf_get_chunk_size(chunk, &found) != SF_ERR_NO_ERROR) return std::nullopt;
  return found.datalen;
}

bool IsWave(int format) {
  const int type = format & SF_FORMAT_TYPEMASK;
  return type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX;
}

// The RIFF chunk holds "WAVE", the fmt chunk and the data chunk, each chunk
// with its 8-byte header: a data chunk that cannot fit in it is a header that
// contradicts itself, such as one announcing 4 GB, and is refused; a file
// merely cut short, whose header is sound, plays what it holds.
bool DataFitsItsRiffChunk(SNDFILE* file) {
  const std::optional<std::uint32_t> riff = ChunkLength(file, "RIFF");
  const std::optional<std::uint32_t> data = ChunkLength(file, "data");
  if (!riff.has_value() || !data.has_value()) return true;
  const std::uint64_t format = ChunkLength(file, "fmt ").value_or(16);
  return 4 + (8 + format) + (8 + static_cast<std::uint64_t>(*data)) <= *riff;
}

std::int16_t ToSample(float value) {
  // NaN and values past full scale (float files may hold them) are held in range.
  if (!(value == value)) return 0;
  const float scaled = std::nearbyint(value * 32768.0F);
  return static_cast<std::int16_t>(std::clamp(scaled, -32768.0F, 32767.0F));
}

}  // namespace

std::int64_t MemorySoundBytes::ReadAt(void* to, std::int64_t count, std::int64_t offset) {
  if (offset < 0 || count <= 0 || offset >= Size()) return 0;
  const auto from = static_cast<std::size_t>(offset);
  const std::size_t length = std::min(static_cast<std::size_t>(count), bytes_.size() - from);
  std::memcpy(to, bytes_.data() + from, length);
  return static_cast<std::int64_t>(length);
}

std::optional<SoundClip> ReadSound(SoundBytes& bytes, std::string name) {
  Cursor cursor{bytes, std::max<std::int64_t>(bytes.Size(), 0)};
  SF_VIRTUAL_IO io{&CursorSize, &CursorSeek, &CursorRead, &CursorWrite, &CursorTell};
  SF_INFO info{};
  const std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open_virtual(&io, SFM_READ, &info, &cursor));
  if (file == nullptr || !IsWave(info.format)) return std::nullopt;
  if (info.channels < 1 || info.channels > kSoundMaxChannels) return std::nullopt;
  if (info.samplerate < kSoundMinRate || info.samplerate > kSoundMaxRate) return std::nullopt;
  if (!DataFitsItsRiffChunk(file.get())) return std::nullopt;

  SoundClip clip;
  clip.name = std::move(name);
  clip.rate = info.samplerate;
  clip.channels = info.channels;
  // Read block by block: the memory taken follows what the file holds, never what its header says.
  const auto limit = static_cast<sf_count_t>(info.samplerate) * kSoundMaxSeconds;
  constexpr sf_count_t kBlockFrames = 4096;
  std::vector<float> block(static_cast<std::size_t>(kBlockFrames * info.channels));
  sf_count_t frames = 0;
  while (frames < limit) {
    const sf_count_t wanted = std::min(kBlockFrames, limit - frames);
    const sf_count_t got = sf_readf_float(file.get(), block.data(), wanted);
    if (got <= 0) break;
    const auto count = static_cast<std::size_t>(got * info.channels);
    std::transform(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count), std::back_inserter(clip.samples),
                   &ToSample);
    frames += got;
  }
  if (clip.samples.empty()) return std::nullopt;
  return clip;
}

namespace {
class FileSoundBytes final : public SoundBytes {
 public:
  explicit FileSoundBytes(int descriptor, std::int64_t size) : descriptor_(descriptor), size_(size) {}
  ~FileSoundBytes() override { ::close(descriptor_); }
  FileSoundBytes(const FileSoundBytes&) = delete;
  FileSoundBytes& operator=(const FileSoundBytes&) = delete;
  std::int64_t Size() override { return size_; }
  std::int64_t ReadAt(void* to, std::int64_t count, std::int64_t offset) override {
    const ssize_t read = ::pread(descriptor_, to, static_cast<std::size_t>(count), static_cast<off_t>(offset));
    return read > 0 ? read : 0;
  }

 private:
  int descriptor_;
  std::int64_t size_;
};

std::string LastPart(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

std::optional<SoundClip> ReadSoundFile(const std::string& path) {
  // Not blocking: a pipe under a sound's name must not hold the caller.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return std::nullopt;
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return std::nullopt;
  }
  FileSoundBytes bytes(descriptor, status.st_size);
  return ReadSound(bytes, LastPart(path));
}
