// The report of a grab: one self-contained HTML file (its style, scripts, data and pictures
// inline; nothing fetched) with, per camera, the frame count, frames/s, MB/s, throughput
// over time, the frame-interval histogram with its median, 99th percentile and maximum, the
// gaps (intervals over twice the median) with their frame numbers, and thumbnails of the
// saved frames.
#pragma once

#include "frames/FrameStatistics.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace camhost::report {

// A saved frame, shrunk for the report.
struct Thumbnail {
    std::uint64_t frame = 0;
    std::string path;               // where the picture was saved
    std::vector<std::uint8_t> png;  // the thumbnail's 8-bit PNG file
};

// A thumbnail of a 16-bit frame (automatic contrast, at most 160 pixels a side).
Thumbnail MakeThumbnail(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::uint64_t frame,
                        const std::string& path);

struct Camera {
    std::string title;
    std::uint32_t width = 0, height = 0;
    std::uint64_t frames = 0;
    std::optional<frames::Rate> rate;                     // over the whole run
    const frames::FrameStatistics* statistics = nullptr;  // every frame of the run
    std::vector<Thumbnail> thumbnails;
};

// Writes the report; false, with `error` set, when the file cannot be written.
bool Write(const std::string& path, const std::string& run, const std::vector<Camera>& cameras, std::string& error);

// The report's text (for tests).
std::string Html(const std::string& run, const std::vector<Camera>& cameras);

}  // namespace camhost::report
