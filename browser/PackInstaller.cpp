#include "browser/PackInstaller.h"
#include "processor/Numbers.h"
#include "processor/PluginProcessor.h"
#include "processor/SafeXml.h"
#include "processor/factory/FactoryLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace vspack
{
namespace
{
const juce::String presetExtension = ".murkhollow";
const juce::String manifestName = "pack.json";
const juce::String stagingPrefix = ".incoming-";
const juce::String previousPrefix = ".old-";
const juce::String lockName = ".install-lock";

InstallResult refuse(const char* message) { return { false, {}, 0, message }; }

bool holdsControlCharacter(const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return true;
    return false;
}

// Whether the text, past any blanks in front, begins with "~" (read as a home folder) or "." (a
// hidden name, or a folder itself): a blank in front does not change that once a name is cleaned.
bool leadsWithTildeOrDot(const juce::String& text)
{
    const juce::String first = veltspire::outside::leadingText(text, 1);
    return first == "~" || first == ".";
}

// The raw bytes of the data: no NUL byte, and valid UTF-8. An empty block (which holds no data
// pointer at all) is plain.
bool plainUtf8(const juce::MemoryBlock& data)
{
    if (data.isEmpty())
        return true;
    const auto* bytes = static_cast<const char*>(data.getData());
    const int size = (int) data.getSize();
    return std::memchr(bytes, 0, data.getSize()) == nullptr && juce::CharPointer_UTF8::isValidString(bytes, size);
}

juce::String textOf(const juce::MemoryBlock& data)
{
    return juce::String::fromUTF8(static_cast<const char*>(data.getData()), (int) data.getSize());
}

// ---------------------------------------------------------------------------------------------
// The entry names exactly as the archive's central directory stores them. juce::ZipFile keeps a
// name with a NUL byte inside as a string that ends at the NUL, so the names are read here the way
// it finds them, byte for byte, and checked before its entries are trusted.
juce::uint32 le16(const char* p) { return juce::ByteOrder::littleEndianShort(p); }
juce::uint32 le32(const char* p) { return juce::ByteOrder::littleEndianInt(p); }

std::vector<juce::MemoryBlock> rawEntryNames(const juce::MemoryBlock& archive)
{
    const char* d = static_cast<const char*>(archive.getData());
    const juce::int64 size = (juce::int64) archive.getSize();
    auto readAt = [&](juce::int64 at, char* into, int count) {
        const juce::int64 n = juce::jlimit<juce::int64>(0, count, size - at);
        if (at >= 0 && n > 0)
            std::memcpy(into, d + at, (size_t) n);
        return (int) juce::jmax<juce::int64>(0, n);
    };

    int numEntries = 0;
    juce::int64 directory = 0;
    juce::int64 pos = size;
    const juce::int64 lowest = juce::jmax<juce::int64>(0, pos - 1048576);
    char buffer[32] = {};
    bool found = false;
    while (pos > lowest && !found)
    {
        pos = juce::jmax<juce::int64>(0, pos - 22);
        std::memcpy(buffer + 22, buffer, 4);
        if (readAt(pos, buffer, 22) != 22)
            return {};
        for (int i = 0; i < 22 && !found; ++i)
        {
            if (le32(buffer + i) != 0x06054b50)
                continue;
            found = true;
            readAt(pos + i, buffer, 22);
            numEntries = (int) le16(buffer + 10);
            directory = (juce::int64) le32(buffer + 16);
            char sig[4] = {};
            if (directory >= 4 && (readAt(directory, sig, 4) != 4 || le32(sig) != 0x02014b50))
                if (readAt(directory - 4, sig, 4) == 4 && le32(sig) == 0x02014b50)
                    directory -= 4;
        }
    }

    std::vector<juce::MemoryBlock> names;
    if (directory < 0 || directory >= size)
        return names;
    const juce::int64 length = size - directory;
    juce::int64 at = 0;
    for (int i = 0; i < numEntries; ++i)
    {
        if (at + 46 > length)
            break;
        const char* record = d + directory + at;
        const juce::uint32 nameLength = le16(record + 28);
        if (at + 46 + nameLength > length)
            break;
        names.emplace_back(record + 46, (size_t) nameLength);
        at += 46 + nameLength + le16(record + 30) + le16(record + 32);
    }
    return names;
}

// Why an entry name cannot be a file of the pack, or nullptr. The name's stored bytes are read in
// one pass: in valid UTF-8 every character looked for here is one byte, never part of another.
const char* entryNameFault(const juce::MemoryBlock& raw, const juce::String& name)
{
    if (name.isEmpty() || !plainUtf8(raw))
        return "UNSAFE FILE NAME";
    const auto* bytes = static_cast<const unsigned char*>(raw.getData());
    const size_t size = raw.getSize();
    for (size_t i = 0; i < size; ++i)
    {
        const unsigned char c = bytes[i];
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':' || (c == '.' && i + 1 < size && bytes[i + 1] == '.'))
            return "UNSAFE FILE NAME";
    }
    return leadsWithTildeOrDot(name) ? "UNSAFE FILE NAME" : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The manifest's "format" read as an integer: a number or a numeric text, its fraction dropped. A
// text is one number with blanks around it at most, read without overflow.
bool formatIsOne(const juce::var& format)
{
    double value = 0.0;
    if (format.isInt() || format.isInt64() || format.isDouble())
        value = (double) format;
    else if (format.isString())
    {
        const juce::String text = format.toString().trim();
        auto end = text.getCharPointer();
        if (!veltspire::readDecimal(end, value) || !end.isEmpty())
            return false;
    }
    else
        return false;
    return value >= 1.0 && value < 2.0;
}

// Reads one entry completely within the entry limit. Null when it cannot be opened, passes the
// limit, or gives another number of bytes than the archive records for it.
enum class Read
{
    ok,
    unopenable,
    tooBig,
    wrongSize
};

Read readEntry(juce::ZipFile& zip, int index, juce::MemoryBlock& into)
{
    std::unique_ptr<juce::InputStream> stream(zip.createStreamForEntry(index));
    if (stream == nullptr)
        return Read::unopenable;
    if (!readLimited(*stream, maxEntryBytes, into))
        return Read::tooBig;
    if ((juce::int64) into.getSize() != zip.getEntry(index)->uncompressedSize)
        return Read::wrongSize;
    return Read::ok;
}

struct Loaded
{
    juce::String name;
    juce::MemoryBlock data;
};

// ---------------------------------------------------------------------------------------------
// Folder changes inside the packs folder. Every move and delete first checks that its folder lies
// directly inside the packs folder, so no name can reach anything outside it.
bool directlyInside(const juce::File& f, const juce::File& packs)
{
    const juce::String name = f.getFileName();
    return f.getParentDirectory() == packs && name.isNotEmpty() && name != "." && name != "..";
}

bool removeInside(const juce::File& f, const juce::File& packs)
{
    return directlyInside(f, packs) && f.deleteRecursively();
}

bool moveInside(const juce::File& from, const juce::File& to, const juce::File& packs)
{
    return directlyInside(from, packs) && directlyInside(to, packs) && !to.exists() && from.moveFileTo(to);
}

// Makes the entries of a folder (files made in it, folders moved into or out of it) reach the
// disk, so that a power cut cannot undo them. A file system that cannot sync a folder says so
// with EINVAL; it has nothing more to offer.
bool syncFolder(const juce::File& folder)
{
    const int fd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return synced;
}

// Removes a previous install with its manifest last, so that a removal cut short leaves either an
// empty folder or one whose manifest still says which pack it was (the sweep then finishes it).
bool removeManifestLast(const juce::File& f, const juce::File& packs)
{
    if (!directlyInside(f, packs))
        return false;
    if (f.isDirectory() && !f.isSymbolicLink())
    {
        for (const auto& child : f.findChildFiles(juce::File::findFilesAndDirectories, false, "*",
                                                  juce::File::FollowSymlinks::no))
            if (child.getFileName() != manifestName)
                child.deleteRecursively();
        f.getChildFile(manifestName).deleteFile();
    }
    return f.deleteRecursively();
}

// Held while a pack is staged and swapped in, and while leftovers are put right, so that two
// instances (or programs) take turns. The lock goes with the process, so a crash never leaves it
// held. Waits up to `waitMs` for it.
class InstallLock
{
public:
    InstallLock(const juce::File& packs, juce::uint32 waitMs)
    {
        const juce::File file = packs.getChildFile(lockName);
        fd = ::open(file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            return;
        const auto until = juce::Time::getMillisecondCounter() + waitMs;
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            if (juce::Time::getMillisecondCounter() >= until)
            {
                ::close(fd);
                fd = -1;
                return;
            }
            juce::Thread::sleep(10);
        }
    }
    ~InstallLock()
    {
        if (fd >= 0)
        {
            ::flock(fd, LOCK_UN);
            ::close(fd);
        }
    }
    bool held() const { return fd >= 0; }

private:
    int fd = -1;
    JUCE_DECLARE_NON_COPYABLE(InstallLock)
};

// The pack name that a staged or previous-install folder's own manifest gives; empty when it has
// none that reads.
juce::String packNameInside(const juce::File& folder)
{
    const juce::var json = readPackManifest(folder);
    if (!json.isObject() || !json["name"].isString())
        return {};
    return cleanName(json["name"].toString());
}

// A token that names neither a staging folder nor a previous-install folder yet.
juce::String freshToken(const juce::File& packs)
{
    for (;;)
    {
        const juce::String token = juce::String::toHexString((juce::int64) juce::Random::getSystemRandom().nextInt64());
        if (!packs.getChildFile(stagingPrefix + token).exists() && !packs.getChildFile(previousPrefix + token).exists())
            return token;
    }
}

// Puts a complete staged folder in the place of `target`. An install already there is moved to
// `previous` first and removed once the staged one is in; when a move fails, everything goes back
// where it was and the staged folder stays.
bool swapIn(const juce::File& staged, const juce::File& target, const juce::File& previous, const juce::File& packs)
{
    const bool hadPrevious = target.exists() || target.isSymbolicLink();
    if (hadPrevious && !moveInside(target, previous, packs))
        return false;
    if (!moveInside(staged, target, packs))
    {
        if (hadPrevious)
            moveInside(previous, target, packs);
        return false;
    }
    syncFolder(packs);
    if (hadPrevious)
        removeManifestLast(previous, packs);
    return true;
}

juce::Array<juce::File> foldersIn(const juce::File& packs)
{
    return packs.findChildFiles(juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no);
}

// Whether the packs folder holds a staging or previous-install folder.
bool holdsLeftovers(const juce::Array<juce::File>& folders)
{
    return std::any_of(folders.begin(), folders.end(), [](const juce::File& f) {
        const juce::String name = f.getFileName();
        return name.startsWith(stagingPrefix) || name.startsWith(previousPrefix);
    });
}

// What an install cut short (a killed host, a power cut) left behind, put right. A staged folder
// whose manifest reads is complete (the manifest is written last) and newer than any other copy
// of its pack: it takes the pack's place. One cut short is removed. Then a previous install whose
// pack folder is missing is put back, one whose pack folder is there is removed, and an empty one
// is removed; one whose manifest does not read is kept, as nothing tells where it belongs. Runs
// under the install lock, when no other install is staging.
void sweepLeftovers(const juce::File& packs)
{
    const auto folders = foldersIn(packs);
    if (!holdsLeftovers(folders))
        return;
    for (const auto& f : folders)
    {
        if (!f.getFileName().startsWith(stagingPrefix))
            continue;
        const juce::String packName = packNameInside(f);
        const juce::File target = packs.getChildFile(packName);
        if (packName.isEmpty() || !directlyInside(target, packs)
            || !swapIn(f, target, packs.getChildFile(previousPrefix + freshToken(packs)), packs))
            removeInside(f, packs);
    }
    for (const auto& f : foldersIn(packs))
    {
        if (!f.getFileName().startsWith(previousPrefix))
            continue;
        if (!f.isSymbolicLink() && f.getNumberOfChildFiles(juce::File::findFilesAndDirectories) == 0)
        {
            removeInside(f, packs);
            continue;
        }
        const juce::String packName = packNameInside(f);
        const juce::File target = packs.getChildFile(packName);
        if (packName.isEmpty() || !directlyInside(target, packs))
            continue;
        if (target.exists() || target.isSymbolicLink())
            removeManifestLast(f, packs);
        else
            moveInside(f, target, packs);
    }
    syncFolder(packs);
}

// Writes a whole file. FileOutputStream::flush syncs the file to the disk (fsync), so once this
// returns true the bytes survive a power cut.
bool writeBytes(const juce::File& file, const void* data, size_t size)
{
    if (file.exists() && !file.deleteFile())
        return false;
    juce::FileOutputStream out(file);
    if (!out.openedOk() || !out.write(data, size))
        return false;
    out.flush();
    return out.getStatus().wasOk();
}

juce::String rewrittenManifest(const juce::String& name, const juce::String& author, const juce::String& about,
                               const std::vector<std::pair<juce::String, PresetMeta>>& described)
{
    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty("format", 1);
    root->setProperty("name", name);
    root->setProperty("author", author);
    root->setProperty("about", about);
    if (!described.empty())
    {
        auto presets = std::make_unique<juce::DynamicObject>();
        for (const auto& [presetName, meta] : described)
        {
            auto entry = std::make_unique<juce::DynamicObject>();
            if (meta.category.isNotEmpty())
                entry->setProperty("category", meta.category);
            juce::Array<juce::var> tags;
            for (const auto& t : meta.tags)
                tags.add(t);
            entry->setProperty("tags", tags);
            presets->setProperty(presetName, juce::var(entry.release()));
        }
        root->setProperty("presets", juce::var(presets.release()));
    }
    return juce::JSON::toString(juce::var(root.release()), false, 15).replace("\r\n", "\n");
}
} // namespace

juce::String vocabularySpelling(const juce::StringArray& words, const juce::String& text)
{
    for (const auto& w : words)
        if (w.equalsIgnoreCase(text))
            return w;
    return {};
}

juce::File packsFolder() { return VeltspireProcessor::packsFolder(); }

juce::String lcdSafe(const juce::String& text)
{
    static const juce::String ok("0123456789.:-+%/ ABCDEFGHIJKLMNOPQRSTUVWXYZ*^<>_()?,'!&");
    const juce::String upper = text.toUpperCase();
    juce::String out;
    for (auto p = upper.getCharPointer(); !p.isEmpty(); ++p)
        out += ok.containsChar(*p) ? *p : (juce::juce_wchar) '?';
    return out;
}

juce::String cleanName(const juce::String& text)
{
    if (holdsControlCharacter(text) || leadsWithTildeOrDot(text))
        return {};
    juce::String s = VeltspireProcessor::legalPresetName(text);
    while (s.endsWithChar('.'))
        s = s.dropLastCharacters(1);
    s = s.trim();
    if (s.isEmpty() || s.containsOnly(".") || s.startsWithChar('~') || s.startsWithChar('.'))
        return {};
    static const char* const reserved[] = { "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                            "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                            "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    const juce::String stem = s.upToFirstOccurrenceOf(".", false, false).trim().toUpperCase();
    for (const char* r : reserved)
        if (stem == r)
            return {};
    return s;
}

juce::String plainText(const juce::String& text, int maxLength)
{
    // Control characters become blanks one for one, so the text is cut first and only what is
    // kept is cleaned. In UTF-8 a control character is one byte, never part of another character.
    std::string kept = veltspire::outside::leadingText(text, maxLength).toStdString();
    for (char& c : kept)
        if ((unsigned char) c < 0x20 || c == 0x7f)
            c = ' ';
    return juce::String::fromUTF8(kept.data(), (int) kept.size()).trim();
}

bool readLimited(juce::InputStream& stream, juce::int64 limit, juce::MemoryBlock& block)
{
    char chunk[8192];
    for (;;)
    {
        const int n = stream.read(chunk, (int) sizeof(chunk));
        if (n <= 0)
            return true;
        if ((juce::int64) block.getSize() + n > limit)
            return false;
        block.append(chunk, (size_t) n);
    }
}

juce::var readPackManifest(const juce::File& folder)
{
    const auto contents = veltspire::outside::readFile(folder.getChildFile(manifestName), maxEntryBytes);
    if (!contents.ok())
        return {};
    return parseJson(juce::String::createStringFromData(contents.bytes.getData(), (int) contents.bytes.getSize()));
}

void finishInterruptedInstalls()
{
    const juce::File packs = packsFolder();
    if (!packs.isDirectory())
        return;
    if (!holdsLeftovers(foldersIn(packs)))
        return; // the lock file is not even made
    // An install going on elsewhere holds the lock: it swept what was left before it began, and
    // its own folders are no leftovers. No waiting for it.
    InstallLock lock(packs, 0);
    if (lock.held())
        sweepLeftovers(packs);
}

InstallResult installPack(const juce::File& file, const juce::String& stateTag)
{
    // 1-2: the archive, read once into memory so that every check sees the same bytes.
    auto contents = veltspire::outside::readFile(file, maxPackFileBytes);
    if (contents.status == veltspire::outside::Status::tooBig)
        return refuse("PACK FILE TOO BIG");
    if (!contents.ok())
        return refuse("NOT A PACK FILE");
    const juce::MemoryBlock archive = std::move(contents.bytes);
    juce::MemoryInputStream archiveStream(archive, false);
    juce::ZipFile zip(archiveStream);
    if (zip.getNumEntries() == 0)
        return refuse("NOT A PACK FILE");
    const std::vector<juce::MemoryBlock> rawNames = rawEntryNames(archive);
    if ((int) rawNames.size() != zip.getNumEntries())
        return refuse("NOT A PACK FILE");

    // 3-4: every entry name.
    std::set<juce::String> seen; // lower-cased preset names
    juce::StringArray presetNames;
    juce::Array<int> presetEntries;
    int manifestEntry = -1;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry(i);
        const juce::String& name = entry->filename;
        if (const char* fault = entryNameFault(rawNames[(size_t) i], name))
            return refuse(fault);
        if (entry->isSymbolicLink)
            return refuse("UNSAFE FILE NAME");
        if (entry->uncompressedSize > maxEntryBytes || entry->uncompressedSize < 0)
            return refuse("PACK FILE TOO BIG");
        if (name == manifestName)
        {
            // Two manifests could be read differently by different tools: one only.
            if (manifestEntry >= 0)
                return refuse("UNSAFE FILE NAME");
            manifestEntry = i;
            continue;
        }
        if (!name.endsWithIgnoreCase(presetExtension))
            return refuse("UNSAFE FILE NAME");
        const juce::String presetName = cleanName(name.dropLastCharacters(presetExtension.length()));
        if (presetName.isEmpty() || !seen.insert(presetName.toLowerCase()).second)
            return refuse("UNSAFE FILE NAME");
        presetNames.add(presetName);
        presetEntries.add(i);
    }
    if (manifestEntry < 0)
        return refuse("NO PACK.JSON");
    if (presetEntries.isEmpty())
        return refuse("NO PRESETS");
    if (presetEntries.size() > maxPresets)
        return refuse("TOO MANY PRESETS");

    // 5-9: the manifest.
    juce::MemoryBlock manifestBytes;
    if (readEntry(zip, manifestEntry, manifestBytes) != Read::ok || !plainUtf8(manifestBytes))
        return refuse("BAD PACK.JSON");
    const juce::var manifest = parseJson(textOf(manifestBytes));
    if (!manifest.isObject())
        return refuse("BAD PACK.JSON");
    if (!formatIsOne(manifest["format"]) || !manifest["name"].isString() || !manifest["author"].isString())
        return refuse("BAD PACK.JSON");
    const juce::String packName = cleanName(manifest["name"].toString());
    const juce::String author = plainText(manifest["author"].toString(), 60);
    const juce::String about = plainText(manifest["about"].toString(), 500);
    if (packName.isEmpty() || author.isEmpty())
        return refuse("BAD PACK.JSON");

    const auto& library = velt::factory::Library::get();
    std::vector<std::pair<juce::String, PresetMeta>> described;
    const juce::var presets = manifest["presets"];
    if (!presets.isVoid())
    {
        auto* members = presets.getDynamicObject();
        if (members == nullptr || presets.isArray())
            return refuse("BAD PACK.JSON");
        for (const auto& member : members->getProperties())
        {
            const int index = presetNames.indexOf(member.name.toString(), true);
            if (index < 0)
                return refuse("PRESET NOT IN PACK");
            if (!member.value.isObject() || member.value.isArray())
                return refuse("BAD PACK.JSON");
            PresetMeta meta;
            const juce::var category = member.value["category"];
            if (!category.isVoid())
            {
                if (!category.isString())
                    return refuse("BAD PACK.JSON");
                meta.category = vocabularySpelling(library.vocabularyCategories, category.toString().trim());
                if (meta.category.isEmpty() || meta.category.equalsIgnoreCase("Init"))
                    return refuse("UNKNOWN CATEGORY");
            }
            const juce::var tags = member.value["tags"];
            if (!tags.isVoid())
            {
                if (!tags.isArray())
                    return refuse("BAD PACK.JSON");
                for (const auto& t : *tags.getArray())
                {
                    if (!t.isString())
                        return refuse("BAD PACK.JSON");
                    const juce::String tag = vocabularySpelling(library.vocabularyTags, t.toString().trim());
                    if (tag.isEmpty())
                        return refuse("UNKNOWN TAG");
                    meta.tags.addIfNotAlreadyThere(tag);
                }
            }
            for (const auto& d : described)
                if (d.first == presetNames[index])
                    return refuse("BAD PACK.JSON");
            described.emplace_back(presetNames[index], meta);
        }
    }
    std::stable_sort(described.begin(), described.end(), [](const auto& a, const auto& b) {
        return a.first.compareNatural(b.first, false) < 0;
    });

    // 10-12: every preset, in full.
    std::vector<Loaded> loaded;
    juce::int64 total = 0;
    for (int k = 0; k < presetEntries.size(); ++k)
    {
        Loaded preset { presetNames[k], {} };
        const Read read = readEntry(zip, presetEntries[k], preset.data);
        if (read == Read::unopenable || read == Read::tooBig)
            return refuse("PACK FILE TOO BIG");
        total += (juce::int64) preset.data.getSize();
        if (total > maxPackFileBytes)
            return refuse("PACK TOO BIG");
        if (read != Read::ok || !plainUtf8(preset.data))
            return refuse("BAD PRESET FILE");
        const auto xml = veltspire::xml::parseText(textOf(preset.data));
        if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(stateTag))
            return refuse("BAD PRESET FILE");
        loaded.push_back(std::move(preset));
    }

    // 13-18: staged beside the packs and swapped in under the install lock.
    const juce::File packs = packsFolder();
    // Another install may be creating the same folders at this moment, and JUCE gives up on a folder
    // whose parent it lost the race for: try again until the folder is there or cannot be made.
    for (int attempt = 0; attempt < 8 && !packs.isDirectory(); ++attempt)
        packs.createDirectory();
    if (!packs.isDirectory())
        return refuse("CANNOT WRITE");
    const juce::File target = packs.getChildFile(packName);
    if (!directlyInside(target, packs))
        return refuse("CANNOT WRITE");
    InstallLock lock(packs, 10000);
    if (!lock.held())
        return refuse("CANNOT WRITE");
    sweepLeftovers(packs);

    const juce::String token = freshToken(packs);
    const juce::File staging = packs.getChildFile(stagingPrefix + token);
    auto failStaged = [&] {
        removeInside(staging, packs);
        return refuse("CANNOT WRITE");
    };
    if (!staging.createDirectory())
        return failStaged();
    for (const auto& preset : loaded)
    {
        const juce::File f = staging.getChildFile(preset.name + presetExtension);
        if (f.getParentDirectory() != staging || !writeBytes(f, preset.data.getData(), preset.data.getSize()))
            return failStaged();
    }
    // The manifest marks the staged copy complete, so it is written only once the presets are on
    // the disk, and the swap follows only once the manifest is.
    const juce::String json = rewrittenManifest(packName, author, about, described);
    if (!syncFolder(staging) || !writeBytes(staging.getChildFile(manifestName), json.toRawUTF8(), json.getNumBytesAsUTF8())
        || !syncFolder(staging) || !syncFolder(packs))
        return failStaged();
    if (!swapIn(staging, target, packs.getChildFile(previousPrefix + token), packs))
        return failStaged();
    return { true, packName, (int) loaded.size(), {} };
}
} // namespace vspack
