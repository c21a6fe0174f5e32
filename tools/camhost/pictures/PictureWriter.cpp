/*
 * Carries out the writer declared in the header. Push blocks while kPending pictures wait. The
 * thread started in the constructor pops pictures in order and saves each through SaveWhole.
 * Finish sets finishing_, so Run first empties the queue and only then returns, which lets the
 * join complete. written_ and error_ are changed only on the writer's thread and are read after
 * Finish.
 */
#include "PictureWriter.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace camhost::pictures {

namespace {

// Writes the picture under a temporary name and renames it when complete: an interrupted run
// leaves no picture cut off under its final name. False, with `why` set, on a failure.
bool SaveWhole(Format format, const Picture& picture, std::string& why)
{
    const std::string partial = picture.path + ".part";
    if (!Write(format, partial, picture.pixels.data(), picture.width, picture.height, why)) return false;
    std::error_code renamed;
    std::filesystem::rename(std::filesystem::u8path(partial), std::filesystem::u8path(picture.path), renamed);
    // An error_code holding no error means the rename worked. On failure the .part file is
    // removed, reusing `renamed` so that a failed removal is ignored; `why` already holds the
    // rename's message.
    if (!renamed) return true;
    why = "cannot rename " + partial + ": " + renamed.message();
    std::filesystem::remove(std::filesystem::u8path(partial), renamed);
    return false;
}

}  // namespace

PictureWriter::PictureWriter(Format format, Saved saved)
    : format_(format), saved_(std::move(saved)), thread_([this] { Run(); })
{
}

void PictureWriter::Push(Picture picture)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Blocks a grab thread while kPending (8) pictures wait; the writer's notify after each pop
    // wakes it.
    changed_.wait(lock, [&] { return queue_.size() < kPending; });
    queue_.push_back(std::move(picture));
    changed_.notify_all();
}

void PictureWriter::Finish()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finishing_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

void PictureWriter::Run()
{
    for (;;) {
        Picture picture;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return !queue_.empty() || finishing_; });
            // The queue is empty here only once finishing_ is set, so every picture pushed before
            // Finish is still saved.
            if (queue_.empty()) return;
            picture = std::move(queue_.front());
            queue_.pop_front();
            changed_.notify_all();
        }
        std::string why;
        if (SaveWhole(format_, picture, why)) {
            written_.push_back(picture.path);
            if (saved_) saved_(picture);
        } else if (error_.empty()) {
            error_ = why;
        }
    }
}

bool CanWriteInto(const std::string& folder, std::string& why)
{
    const std::filesystem::path probe = std::filesystem::u8path(folder) / "camhost-write-test.part";
    errno = 0;
    std::ofstream file(probe, std::ios::binary);
    if (!file) {
        why = errno != 0 ? std::strerror(errno) : "the file cannot be created";
        return false;
    }
    file.close();
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return true;
}

}  // namespace camhost::pictures
