/*
 * Builds the grab report as one HTML page. Each camera becomes a JSON object holding its figures,
 * its interval and throughput series and gaps from FrameStatistics, and its thumbnails as Base64
 * PNG data URLs. The objects are joined under the run's name and put into the report.html template
 * with the stylesheet and plot script. MakeThumbnail only builds a record; Html and Write only
 * read the Camera records.
 */
#include "report/GrabReport.h"

#include "frames/Display.h"
#include "pictures/Pictures.h"
#include "web/WebAssets.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace camhost::report {

namespace {

// Standard Base64 with '=' padding: each group of three bytes becomes a 24-bit number cut into
// four 6-bit digits. A short last group pads, so two bytes give three digits and one '=', and one
// byte gives two digits and "==". The reserve is exact: 5 bytes reserve (5 + 2) / 3 * 4 = 8
// characters.
std::string Base64(const std::vector<std::uint8_t>& bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t n = std::uint32_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += kDigits[n >> 18 & 63];
        out += kDigits[n >> 12 & 63];
        out += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// A JSON string; "<" escaped too, so that no text can end the script element it sits in.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == '<') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string Number(double v)
{
    char text[32];
    // Fixed with four decimals: 1000.0 / 60 gives "16.6667".
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

std::string Optional(const std::optional<double>& v) { return v ? Number(*v) : "null"; }

std::string CameraJson(const Camera& c)
{
    // Dereferenced without a check, so every Camera passed in needs statistics set.
    const frames::FrameStatistics& s = *c.statistics;
    std::string json =
        "{\"title\":" + Quoted(c.title) + ",\"width\":" + std::to_string(c.width) +
        ",\"height\":" + std::to_string(c.height) + ",\"frames\":" + std::to_string(c.frames) +
        ",\"fps\":" + Optional(c.rate ? std::optional<double>(c.rate->framesPerSecond) : std::nullopt) +
        ",\"mbps\":" + Optional(c.rate ? std::optional<double>(c.rate->megabytesPerSecond) : std::nullopt);
    json += ",\"intervalSummary\":";
    if (const auto summary = s.Intervals()) {
        json += "{\"medianMs\":" + Number(summary->medianMs) + ",\"p99Ms\":" + Number(summary->p99Ms) +
                ",\"maxMs\":" + Number(summary->maxMs) + "}";
    } else {
        json += "null";
    }
    json += ",\"intervalsMs\":[";
    const std::vector<double> intervals = s.IntervalsMs();
    for (std::size_t i = 0; i < intervals.size(); ++i)
        json += (i ? "," : "") + Number(intervals[i]);
    json += "],\"throughput\":[";
    // One entry per second, with its start as t; a second without a rate gives null fps and mbps.
    const auto seconds = s.Throughput();
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        const auto& r = seconds[i].rate;
        json += std::string(i ? "," : "") + "{\"t\":" + Number(seconds[i].start) +
                ",\"fps\":" + Optional(r ? std::optional<double>(r->framesPerSecond) : std::nullopt) +
                ",\"mbps\":" + Optional(r ? std::optional<double>(r->megabytesPerSecond) : std::nullopt) + "}";
    }
    json += "],\"gaps\":[";
    const auto gaps = s.Gaps();
    for (std::size_t i = 0; i < gaps.size(); ++i)
        json += std::string(i ? "," : "") + "{\"before\":" + std::to_string(gaps[i].before) +
                ",\"after\":" + std::to_string(gaps[i].after) + ",\"ms\":" + Number(gaps[i].ms) + "}";
    json += "],\"thumbnails\":[";
    // Each thumbnail carries the saved file's path and its PNG inline as a data URL, so the page
    // needs no other file.
    for (std::size_t i = 0; i < c.thumbnails.size(); ++i)
        json += std::string(i ? "," : "") + "{\"frame\":" + std::to_string(c.thumbnails[i].frame) +
                ",\"path\":" + Quoted(c.thumbnails[i].path) + ",\"png\":\"data:image/png;base64," +
                Base64(c.thumbnails[i].png) + "\"}";
    return json + "]}";
}

}  // namespace

Thumbnail MakeThumbnail(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::uint64_t frame,
                        const std::string& path)
{
    frames::Levels levels;
    // The pixel count is widened to size_t before multiplying, so a large frame's count does not
    // wrap at 32 bits.
    levels.Count(pixels, std::size_t(width) * height);
    const frames::Thumbnail small = frames::Shrink(pixels, width, height, levels.Automatic(), 160);
    Thumbnail t;
    t.frame = frame;
    t.path = path;
    // Shrink's pixels already went through the automatic window, so they are written one byte a
    // pixel.
    pictures::EncodePng(small.pixels.data(), small.width, small.height, 8, t.png);
    return t;
}

std::string Html(const std::string& run, const std::vector<Camera>& cameras)
{
    std::string data = "{\"run\":" + Quoted(run) + ",\"cameras\":[";
    for (std::size_t i = 0; i < cameras.size(); ++i)
        data += (i ? "," : "") + CameraJson(cameras[i]);
    data += "]}";
    std::string html = web::Replace(web::Find("report.html"), "/*STYLE*/", web::Find("common.css"));
    html = web::Replace(html, "/*PLOTS*/", web::Find("plots.js"));
    return web::Replace(html, "/*DATA*/", data);
}

bool Write(const std::string& path, const std::string& run, const std::vector<Camera>& cameras, std::string& error)
{
    const std::string html = Html(run, cameras);
    // u8path reads the path as UTF-8. The stream is checked after each step, and close flushes, so
    // a write that fails only on flushing still returns false.
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary);
    if (out) out.write(html.data(), std::streamsize(html.size()));
    if (out) out.close();
    if (out) return true;
    error = "cannot write the report " + path;
    return false;
}

}  // namespace camhost::report
