// The session's description download: the manifest read and checked, the device
// description chosen, read within three times its wire time plus a margin, and decoded.
// Descriptions whose manifest entry gives a SHA-1 are kept for the life of the process
// under that digest; DownloadXml(true) takes a kept one instead of reading the file again.
#include "gic/gencp/Session.h"

#include "gic/gencp/Packet.h"
#include "zeb/Log.h"

#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zeb::cam::gic::gencp {

namespace {

// Descriptions kept per process.
constexpr std::size_t kCachedDescriptions = 8;
// Added to three times the description's wire time for DownloadXml's bound.
constexpr unsigned int kDownloadMarginMs = 1000;

// A file name made of the camera's identity, for a plain description.
std::string DescriptionName(const std::string& manufacturer, const std::string& model)
{
    std::string name = manufacturer + (manufacturer.empty() || model.empty() ? "" : "_") + model;
    for (char& c : name) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.';
        if (!keep) c = '_';
    }
    return (name.empty() ? std::string("GenCP") : name) + ".xml";
}

class DescriptionCache {
public:
    static DescriptionCache& Instance()
    {
        // Never destroyed: maps may be used while the process ends.
        static DescriptionCache* cache = new DescriptionCache();
        return *cache;
    }

    bool Find(const Sha1Digest& digest, Description& description)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Entry& e : entries_)
            if (e.digest == digest) {
                description = e.description;
                return true;
            }
        return false;
    }

    void Keep(const Sha1Digest& digest, const Description& description)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->digest == digest) {
                entries_.erase(it);
                break;
            }
        entries_.push_front({digest, description});
        if (entries_.size() > kCachedDescriptions) entries_.pop_back();
    }

private:
    struct Entry {
        Sha1Digest digest;
        Description description;
    };
    std::mutex mutex_;
    std::deque<Entry> entries_;
};

}  // namespace

void Session::DownloadXml(bool useCache)
{
    RequireOpen();
    Settle();
    if (manifestAddress == 0) throw std::runtime_error("the camera gives no Manifest Table Address");
    const std::uint64_t count = Read64("the manifest's entry count", manifestAddress);
    if (count == 0) throw std::runtime_error("the manifest at " + HexText(manifestAddress) + " lists no file");
    if (count > kMaxManifestEntries)
        throw std::runtime_error("the manifest at " + HexText(manifestAddress) + " claims " + std::to_string(count) +
                                 " files, more than any camera carries (at most " +
                                 std::to_string(kMaxManifestEntries) + " are read)");
    std::vector<std::uint8_t> table(count * kManifestEntrySize);
    Read("the manifest's entries", manifestAddress + 8, table.data(), table.size());
    const std::vector<ManifestEntry> entries = ParseManifestEntries(table.data(), table.size());
    const int chosen = ChooseDeviceDescription(entries);
    if (chosen < 0) {
        std::string listed;
        for (const ManifestEntry& e : entries)
            listed += "; " + DescribeEntry(e);
        throw std::runtime_error("the manifest lists no device description of schema 1.0 or 1.1" + listed);
    }
    const ManifestEntry& entry = entries[chosen];
    const std::string where = "the description (" + DescribeEntry(entry) + ")";
    if (entry.size == 0) throw std::runtime_error(where + " is empty");
    if (entry.size > kMaxDescriptionFileSize)
        throw std::runtime_error(where + " is larger than any camera's description (at most " +
                                 std::to_string(kMaxDescriptionFileSize) + " bytes are read)");
    if (entry.address + (entry.size - 1) < entry.address)
        throw std::runtime_error(where + " passes the end of the address space");

    Description found;
    if (useCache && entry.hasSha1 && DescriptionCache::Instance().Find(entry.sha1, found)) {
        if (logger()->verbose())
            logger()->WriteLine("CGenICamGenCP::DownloadXml: '%s' (SHA-1 %s) was read before", found.fileName.c_str(),
                                HexDigest(entry.sha1).c_str());
    } else {
        std::vector<std::uint8_t> file(static_cast<std::size_t>(entry.size));
        // However the camera paces its answers, the file takes at most three times its
        // wire time plus a margin.
        const std::uint64_t wireMs = client->ReadWireMs(file.size());
        const std::uint64_t boundMs = 3 * wireMs + kDownloadMarginMs;
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(boundMs);
        try {
            client->ReadMem(entry.address, file.data(), file.size(), until);
        } catch (const std::exception& e) {
            std::string text = "reading " + where + ": " + e.what();
            if (Clock::now() >= until)
                text += "; the download is bounded at " + std::to_string(boundMs) + " ms (three times its " +
                        std::to_string(wireMs) + " ms on the wire at " + std::to_string(cameraRate) + " bit/s, plus " +
                        std::to_string(kDownloadMarginMs) + " ms)";
            throw std::runtime_error(text);
        }
        try {
            found = DecodeDescription(entry, file, DescriptionName(manufacturer, model));
        } catch (const std::exception& e) {
            throw std::runtime_error(where + ": " + e.what());
        }
        if (entry.hasSha1) DescriptionCache::Instance().Keep(entry.sha1, found);
    }
    description = std::move(found);
    downloaded = true;
}

}  // namespace zeb::cam::gic::gencp
