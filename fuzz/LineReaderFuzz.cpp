// The line reader over a stream whose looks the input cuts: each line must match a plain model
// of the reading steps, hold no NUL, leave the bytes after its terminator on the stream and
// stop within one look of its limit.
#include "platform/LineReader.h"

#include "FuzzCheck.h"
#include "FuzzInput.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using vantrope::fuzz::FuzzInput;

constexpr std::size_t kLook = 511;

struct Recipe
{
    std::optional<std::size_t> limit;
    bool errorAtEnd = false;
    // The connection breaks right after this look: every take and look from then on fails.
    std::optional<std::size_t> breakAfterLook;
    // Each take hands out at most this many bytes (0: all asked for).
    std::size_t takeStep = 0;
    // How many bytes each look shows, in order; later looks show all they may.
    std::vector<std::size_t> looks;
    std::string data;
};

Recipe readRecipe(FuzzInput& input)
{
    Recipe recipe;
    const std::uint8_t mode = input.byte();
    if (mode & 1)
        recipe.limit = input.upTo(2000);
    recipe.errorAtEnd = (mode & 2) != 0;
    if (mode & 4)
        recipe.breakAfterLook = input.byte() % 16;
    if (mode & 8)
        recipe.takeStep = 1 + input.byte() % 8;
    const std::size_t cuts = input.byte() % 32;
    for (std::size_t i = 0; i < cuts; ++i) {
        const std::uint8_t b = input.byte();
        recipe.looks.push_back(b < 200 ? b + 1u : (b - 199u) * 100u);
    }
    recipe.data = input.rest();
    return recipe;
}

class CutStream : public vantrope::PeekableStream
{
public:
    explicit CutStream(const Recipe& recipe) : recipe_(recipe) {}

    int peek(char* buffer, int size) override
    {
        FUZZ_CHECK(size >= 1 && static_cast<std::size_t>(size) <= kLook);
        if (broken_)
            return -1;
        const std::size_t waiting = recipe_.data.size() - position_;
        if (waiting == 0)
            return recipe_.errorAtEnd ? -1 : 0;
        std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(size), waiting);
        if (looks_ < recipe_.looks.size())
            count = std::min(count, recipe_.looks[looks_]);
        std::memcpy(buffer, recipe_.data.data() + position_, count);
        broken_ = recipe_.breakAfterLook == looks_;
        ++looks_;
        lastLook_ = count;
        takenSinceLook_ = 0;
        return static_cast<int>(count);
    }

    int take(char* buffer, int size) override
    {
        if (broken_)
            return -1;
        std::size_t count = static_cast<std::size_t>(size);
        if (recipe_.takeStep != 0)
            count = std::min(count, recipe_.takeStep);
        // The reader takes only bytes it has looked at.
        FUZZ_CHECK(size >= 1 && takenSinceLook_ + count <= lastLook_);
        std::memcpy(buffer, recipe_.data.data() + position_, count);
        position_ += count;
        takenSinceLook_ += count;
        return static_cast<int>(count);
    }

    std::size_t position() const { return position_; }

private:
    const Recipe& recipe_;
    std::size_t position_ = 0;
    std::size_t looks_ = 0;
    std::size_t lastLook_ = 0;
    std::size_t takenSinceLook_ = 0;
    bool broken_ = false;
};

// The reading steps written out over whole looks, with none of the reader's bookkeeping.
class Model
{
public:
    explicit Model(const Recipe& recipe) : recipe_(recipe) {}

    std::string readLine()
    {
        std::string result;
        std::size_t taken = 0;
        bool crEndedLook = false;
        while (!broken_) {
            std::size_t size = std::min(kLook, recipe_.data.size() - position_);
            if (looks_ < recipe_.looks.size())
                size = std::min(size, recipe_.looks[looks_]);
            if (size == 0)
                break;
            const std::string look = recipe_.data.substr(position_, size);
            broken_ = recipe_.breakAfterLook == looks_;
            ++looks_;

            // A CR LF split between two looks ends the line too.
            if (crEndedLook && look[0] == '\n') {
                if (!broken_)
                    ++position_;
                result.pop_back();
                break;
            }

            const std::string searched = look.substr(0, look.find('\0'));
            const std::size_t terminator = searched.find("\r\n");
            const bool found = terminator != std::string::npos;
            const std::string piece = found ? look.substr(0, terminator) : look;
            if (!broken_)
                position_ += found ? terminator + 2 : size;
            taken += found ? terminator + 2 : size;
            result += piece.substr(0, piece.find('\0'));
            if (found || (recipe_.limit && taken > *recipe_.limit))
                break;
            crEndedLook = searched.size() == look.size() && look.back() == '\r';
        }
        return result;
    }

    std::size_t position() const { return position_; }
    bool finished() const { return broken_ || position_ == recipe_.data.size(); }

private:
    const Recipe& recipe_;
    std::size_t position_ = 0;
    std::size_t looks_ = 0;
    bool broken_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const Recipe recipe = readRecipe(input);
    CutStream stream(recipe);
    Model model(recipe);

    // Line after line, as the receiver reads a name connection; each read must leave the stream
    // exactly where the model says the next line starts.
    for (int i = 0; i < 32; ++i) {
        const std::string line =
            recipe.limit ? vantrope::readLine(stream, *recipe.limit) : vantrope::readLine(stream);
        const std::string expected = model.readLine();
        FUZZ_CHECK(line == expected);
        FUZZ_CHECK(line.find('\0') == std::string::npos);
        FUZZ_CHECK(stream.position() == model.position());
        if (recipe.limit)
            FUZZ_CHECK(line.size() <= *recipe.limit + kLook);
        if (line.empty() && model.finished())
            break;
    }
    return 0;
}
