/*
 * Builds pack archives and pack folders for tests and records what a folder holds. writePack
 * leaves the format to JUCE's builder, while writeRawPack puts the ZIP records together itself, so
 * that single fields can be made to lie. The small helpers above it supply the checksum, the
 * compressed bytes and the little-endian numbers. folderState and childNames turn a folder into
 * values that can be compared.
 */
#include "support/PackFixture.h"

namespace packtest
{
std::string presetXml(const std::string& extra)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STATE program=\"0\">\n  <PARAM id=\"amp_a\" value=\"12\"/>\n"
           + extra + "</STATE>\n";
}

// Nothing is escaped: a quote in the name or author ends its JSON string early.
std::string manifest(const std::string& name, const std::string& author, const std::string& rest)
{
    return "{ \"format\": 1, \"name\": \"" + name + "\", \"author\": \"" + author + "\"" + (rest.empty() ? "" : ", " + rest)
           + " }";
}

juce::File writePack(const juce::File& file, const std::vector<Entry>& entries)
{
    juce::ZipFile::Builder builder;
    // The builder takes ownership of each stream.
    for (const auto& e : entries)
        builder.addEntry(new juce::MemoryInputStream(e.data.data(), e.data.size(), true), 9,
                         juce::String::fromUTF8(e.name.data(), (int) e.name.size()), juce::Time::getCurrentTime());
    // FileOutputStream appends to an existing file, so an old archive has to go first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    builder.writeToStream(out, nullptr);
    return file;
}

namespace
{
juce::uint32 crc32(const std::string& data)
{
    juce::uint32 crc = 0xffffffffu;
    for (char c : data)
    {
        crc ^= (juce::uint8) c;
        // One bit at a time, lowest first: 0u - (crc & 1u) is all ones when the low bit is set and
        // 0 otherwise, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string deflated(const std::string& data)
{
    juce::MemoryOutputStream out;
    {
        // The inner scope destroys the compressor, which writes out its last bytes, before `out`
        // is read. ZIP entries hold raw deflate data, without a zlib header.
        juce::GZIPCompressorOutputStream z(out, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        z.write(data.data(), data.size());
    }
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

// Low byte first, as ZIP wants it: through put32, 0x04034b50 becomes 50 4b 03 04.
void put16(std::string& s, juce::uint32 v)
{
    s += (char) (v & 0xff);
    s += (char) ((v >> 8) & 0xff);
}

void put32(std::string& s, juce::uint32 v)
{
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}
} // namespace

// Local headers and data grow in `out` while the matching central records grow in `directory`,
// which is appended after the last entry and followed by the end record.
juce::File writeRawPack(const juce::File& file, const std::vector<RawEntry>& entries)
{
    std::string out, directory;
    for (const auto& e : entries)
    {
        // Bytes given in `stored` win over the data, but the method, checksum and true size still
        // describe `deflate` and `data`, so the records can disagree with the contents.
        const std::string stored = !e.stored.empty() ? e.stored : e.deflate ? deflated(e.data) : e.data;
        const juce::uint32 size = e.recordedSize >= 0 ? (juce::uint32) e.recordedSize : (juce::uint32) e.data.size();
        // Taken before the local header is added, since the central record must point at that
        // header's first byte.
        const juce::uint32 offset = (juce::uint32) out.size();
        auto common = [&](std::string& s) {
            put16(s, 20);                    // version needed
            put16(s, 0);                     // flags
            put16(s, e.deflate ? 8 : 0);     // method
            put16(s, 0);                     // time
            put16(s, 0x21);                  // date
            put32(s, crc32(e.data));
            put32(s, (juce::uint32) stored.size());
            put32(s, size);
            put16(s, (juce::uint32) e.name.size());
            put16(s, 0); // extra length
        };
        // Only the local signature changes; the central directory still lists the entry as usual.
        put32(out, e.brokenLocalHeader ? 0x04034b51 : 0x04034b50);
        common(out);
        out += e.name;
        out += stored;

        put32(directory, 0x02014b50);
        put16(directory, 0x0314); // made by: Unix
        common(directory);
        put16(directory, 0); // comment length
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        // With Unix as the maker, the upper 16 bits are the file mode: 0xa1ff0000 marks a symbolic
        // link.
        put32(directory, e.externalAttributes);
        put32(directory, offset);
        directory += e.name;
    }
    const juce::uint32 directoryOffset = (juce::uint32) out.size();
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, (juce::uint32) entries.size());
    put16(out, (juce::uint32) entries.size());
    put32(out, (juce::uint32) directory.size());
    put32(out, directoryOffset);
    put16(out, 0);
    file.replaceWithData(out.data(), out.size());
    return file;
}

// Files already in the folder under other names stay there.
juce::File packFolder(const juce::File& folder, const juce::String& manifest, const juce::StringArray& files)
{
    folder.createDirectory();
    if (manifest.isNotEmpty())
        folder.getChildFile("pack.json").replaceWithText(manifest);
    for (const auto& f : files)
        folder.getChildFile(f).replaceWithText(presetXml());
    return folder;
}

std::map<juce::String, juce::String> folderState(const juce::File& folder)
{
    std::map<juce::String, juce::String> state;
    // Links are not followed, so a link to a folder outside cannot pull its contents in.
    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
    {
        const juce::String path = f.getRelativePathFrom(folder);
        if (f.isDirectory())
            state[path] = "<folder>";
        else
        {
            juce::MemoryBlock data;
            f.loadFileAsData(data);
            // Starts with a digit, so a file's value never equals the "<folder>" mark. Times and
            // permissions are not recorded.
            state[path] = juce::String(f.getSize()) + ":" + data.toBase64Encoding();
        }
    }
    return state;
}

juce::StringArray childNames(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        names.add(f.getFileName());
    // The order of a directory listing is not fixed; sorting, with case counted, makes the names
    // comparable. Folders are among them.
    names.sort(false);
    return names;
}
} // namespace packtest
