/*
 * Wraps an embedded typeface so that text is measured and drawn in it where it has the character,
 * and in a face matched by fontconfig where it does not. Layout asks FreeType's character map
 * which face serves each character and encodes the choice in the glyph number, which the outline
 * call later decodes. Two caches keep this cheap: one per wrapper from character to system face,
 * and one for the process from file path to loaded file. The wrapper's lock is taken before the
 * file lock, never the other way round.
 */
#include "FallbackTypeface.h"

#include "platform/DirectoryListing.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <mutex>
#include <string>

namespace
{
// The em of a face in JUCE's units, where 1 is the face's ascent plus descent.
float emInJuceUnits (FT_Face face)
{
    // FreeType gives the descender as a negative number, so the subtraction adds the two parts:
    // ascender 1000, descender -250 and 1000 units per em give 1000 / 1250 = 0.8.
    const auto height = (float)(face->ascender - face->descender);
    return height > 0.0f ? (float)face->units_per_EM / height : 1.0f;
}

struct FreeType
{
    FreeType() { FT_Init_FreeType (&library); }
    ~FreeType() { FT_Done_FreeType (library); }
    FT_Library library = nullptr;
};

FreeType& freeType()
{
    // Created on first use, which C++ makes thread-safe, so the library is ready whichever caller
    // comes first.
    static FreeType instance;
    return instance;
}

// A system font file as a JUCE typeface, with its em, read once per process. JUCE's own font list
// leaves out font collections (.ttc), where the CJK faces live, so the file is handed over as data.
struct SystemFile
{
    juce::Typeface::Ptr typeface;
    float em = 1.0f;
};

const SystemFile& systemFile (const char* path)
{
    static std::mutex lock;
    static std::map<std::string, SystemFile> files;
    // Held through the loading too, so two wrappers that want the same file cannot load it twice.
    const std::lock_guard<std::mutex> guard (lock);
    if (auto found = files.find (path); found != files.end())
        return found->second;
    // The entry is made before the loading, so a file that fails stays in the map with a null
    // typeface and is not tried again. Map nodes do not move on insertion, so the returned
    // reference stays valid after the lock is released.
    auto& file = files[path];
    const auto name = platform::textFromSystemBytes (path);
    juce::MemoryBlock data;
    FT_Face ft = nullptr;
    // JUCE reads the first face of a collection (NotoSansCJK's Japanese one, which covers the whole CJK
    // range); its em comes from the same face.
    if (name.isNotEmpty() && juce::File (name).loadFileAsData (data) && data.getSize() > 0 &&
        FT_New_Face (freeType().library, path, 0, &ft) == 0)
    {
        file.typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        file.em = emInJuceUnits (ft);
        FT_Done_Face (ft);
    }
    return file;
}

// A system face for one character, as fontconfig chooses it among those that have it.
struct SystemFace
{
    juce::Typeface::Ptr typeface;
    float scale = 1.0f; // its outlines and advances to the embedded face's units
};

class FallbackTypeface : public juce::Typeface
{
public:
    FallbackTypeface (juce::Typeface::Ptr faceToWrap, const void* data, size_t size)
        : juce::Typeface (faceToWrap->getName(), faceToWrap->getStyle())
        , face (std::move (faceToWrap))
        , fontData (data, size)
    {
        // FreeType reads from this buffer for as long as the face is open and does not copy it, so
        // the face is opened on the member copy, not on the caller's data. The destructor closes
        // it before the members go.
        if (FT_New_Memory_Face (freeType().library, (const FT_Byte*)fontData.getData(),
                                (FT_Long)fontData.getSize(), 0, &ftFace) != 0)
            ftFace = nullptr;
        em = ftFace != nullptr ? emInJuceUnits (ftFace) : 1.0f;
    }

    ~FallbackTypeface() override
    {
        if (ftFace != nullptr)
            FT_Done_Face (ftFace);
    }

    bool has (juce::juce_wchar c) const
    {
        // Control characters count as present, so line breaks and tabs never reach fontconfig. If
        // FreeType could not open the face, everything counts as present and no fallback is looked
        // up.
        return c < 0x20 || ftFace == nullptr || FT_Get_Char_Index (ftFace, (FT_ULong)c) != 0;
    }

    float getAscent() const override { return face->getAscent(); }
    float getDescent() const override { return face->getDescent(); }
    float getHeightToPointsFactor() const override { return face->getHeightToPointsFactor(); }

    float getStringWidth (const juce::String& text) override
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        getGlyphPositions (text, glyphs, offsets);
        return offsets.isEmpty() ? 0.0f : offsets.getLast();
    }

    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs,
                            juce::Array<float>& offsets) override
    {
        // Runs of characters the face has keep its kerning; the others go one by one to their face.
        offsets.add (0.0f);
        // The right edge of what has been laid out so far. A letter 0.5 wide followed by a
        // fallback character 0.8 wide leaves offsets at 0, 0.5, 1.3, one entry more than glyphs.
        float x = 0.0f;
        auto p = text.getCharPointer();
        while (!p.isEmpty())
        {
            auto runEnd = p;
            while (!runEnd.isEmpty() && has (*runEnd))
                ++runEnd;
            if (runEnd != p)
            {
                juce::Array<int> g;
                juce::Array<float> o;
                face->getGlyphPositions (juce::String (p, runEnd), g, o);
                for (int i = 0; i < g.size(); ++i)
                {
                    glyphs.add (g[i]);
                    // The run's own offsets begin with a 0, so entry i + 1 is the right edge of
                    // glyph i inside the run; adding x places it in the whole text.
                    offsets.add (x + o[i + 1]);
                }
                x += o.isEmpty() ? 0.0f : o.getLast();
                p = runEnd;
                continue;
            }
            const auto c = p.getAndAdvance();
            const auto& fallback = systemFaceFor (c);
            float width = 0.0f;
            int glyph = (int)c;
            if (fallback.typeface != nullptr)
            {
                juce::Array<int> g;
                juce::Array<float> o;
                fallback.typeface->getGlyphPositions (juce::String::charToString (c), g, o);
                width = (o.size() > 1 ? o[1] : 0.0f) * fallback.scale;
                // The shift marks the glyph as a fallback one for getOutlineForGlyph: U+4E2D
                // becomes 0x204E2D.
                glyph = (int)c + fallbackGlyphBase;
            }
            else
            {
                // No system face was found, so the code stays unshifted and both width and outline
                // come from the embedded face.
                width = face->getStringWidth (juce::String::charToString (c));
            }
            x += width;
            glyphs.add (glyph);
            offsets.add (x);
        }
    }

    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override
    {
        if (glyphNumber < fallbackGlyphBase)
            return face->getOutlineForGlyph (glyphNumber, path);
        const auto c = (juce::juce_wchar) (glyphNumber - fallbackGlyphBase);
        const auto& fallback = systemFaceFor (c);
        if (fallback.typeface == nullptr || !fallback.typeface->getOutlineForGlyph ((int)c, path))
            return false;
        // The same factor as for the advance in getGlyphPositions, so the shape fills the width
        // reserved for it.
        path.applyTransform (juce::AffineTransform::scale (fallback.scale));
        return true;
    }

    juce::Typeface::Ptr face;

private:
    static constexpr int fallbackGlyphBase = 0x200000; // above every character code

    const SystemFace& systemFaceFor (juce::juce_wchar c)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (auto found = byCharacter.find (c); found != byCharacter.end())
            return found->second;
        // A look-up that found nothing is stored as well, so fontconfig is asked once per
        // character.
        return byCharacter[c] = lookUp (c);
    }

    SystemFace lookUp (juce::juce_wchar c) const
    {
        SystemFace result;
        auto* pattern = FcPatternCreate();
        auto* chars = FcCharSetCreate();
        FcCharSetAddChar (chars, (FcChar32)c);
        FcPatternAddCharSet (pattern, FC_CHARSET, chars);
        FcPatternAddString (pattern, FC_FAMILY, (const FcChar8*)"sans-serif");
        FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
        // fontconfig expects both substitutions before a match: the first applies the configured
        // rules, the second fills in what the pattern leaves open.
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);
        FcResult outcome = FcResultNoMatch;
        if (auto* match = FcFontMatch (nullptr, pattern, &outcome))
        {
            FcCharSet* has = nullptr;
            FcChar8* file = nullptr;
            // The match is the nearest font, which may still lack the character, so its coverage
            // is checked before the file is used.
            if (FcPatternGetCharSet (match, FC_CHARSET, 0, &has) == FcResultMatch &&
                FcCharSetHasChar (has, (FcChar32)c) &&
                FcPatternGetString (match, FC_FILE, 0, &file) == FcResultMatch)
            {
                // The path belongs to the match, so the file has to be fetched before the pattern
                // is destroyed.
                const auto& system = systemFile ((const char*)file);
                if (system.typeface != nullptr)
                {
                    result.typeface = system.typeface;
                    // With an embedded em of 0.8 and a system em of 0.64 the scale is 1.25, which
                    // makes both ems equal in size.
                    result.scale = em / system.em;
                }
            }
            FcPatternDestroy (match);
        }
        FcCharSetDestroy (chars);
        FcPatternDestroy (pattern);
        return result;
    }

    juce::MemoryBlock fontData;
    FT_Face ftFace = nullptr;
    float em = 1.0f;
    std::mutex lock;
    std::map<juce::juce_wchar, SystemFace> byCharacter;
};
} // namespace

juce::Typeface::Ptr withSystemFallback (juce::Typeface::Ptr face, const void* fontData, size_t fontDataSize)
{
    // The wrapper's constructor reads the face's name and style, so a null face has to leave here.
    if (face == nullptr)
        return face;
    return new FallbackTypeface (face, fontData, fontDataSize);
}

bool faceHasCharacter (const juce::Typeface& typeface, juce::juce_wchar c)
{
    // A typeface that is not wrapped has no character map to ask and is reported as having
    // everything.
    if (auto* wrapped = dynamic_cast<const FallbackTypeface*> (&typeface))
        return wrapped->has (c);
    return true;
}
