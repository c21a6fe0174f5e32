// Pictures saved on a thread of their own, so that a frame callback only copies the frame
// and returns: the queue between them (at most a few pictures wait; a callback that finds it
// full waits for the writer, as a slow host would), each picture written under a temporary
// name and renamed once whole, and the check that a folder takes files at all.
#pragma once

#include "Pictures.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace camhost::pictures {

// A frame copied out of the callback, to be saved under `path`.
struct Picture {
    std::string path;
    std::uint64_t frame = 0;
    std::vector<std::uint8_t> pixels;  // as Write takes them
    std::uint32_t width = 0, height = 0;
};

class PictureWriter {
public:
    // Called on the writer's thread after each picture is saved.
    using Saved = std::function<void(const Picture&)>;

    // Writes pictures as `format`; `saved` (may be empty) hears of each one written.
    PictureWriter(Format format, Saved saved);
    ~PictureWriter() { Finish(); }
    PictureWriter(const PictureWriter&) = delete;
    PictureWriter& operator=(const PictureWriter&) = delete;

    // From the grab threads.
    void Push(Picture picture);
    // Writes what is queued and ends the thread.
    void Finish();
    // After Finish: the pictures written, and the first failure.
    const std::vector<std::string>& written() const { return written_; }
    const std::string& error() const { return error_; }

private:
    static constexpr std::size_t kPending = 8;

    void Run();

    const Format format_;
    const Saved saved_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Picture> queue_;
    bool finishing_ = false;
    std::vector<std::string> written_;
    std::string error_;
    std::thread thread_;  // last: it starts once the rest is built
};

// Whether a file can be made in `folder`, tried with one that is removed again; false, with
// `why` set, when it cannot.
bool CanWriteInto(const std::string& folder, std::string& why);

}  // namespace camhost::pictures
