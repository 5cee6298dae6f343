// multipart/form-data parsing: what the app and ordinary clients send, and the malformed bodies anyone can.
#include "server/FormData.h"

#include <gtest/gtest.h>

using service::FormPart;

// Covers case-insensitive type and parameter names, quoted values holding spaces and semicolons, a
// boundary after other parameters, and an empty result when the boundary is missing or empty or
// the type is not form-data. An unterminated quote yields the rest of the value.
TEST(FormData, FindsTheBoundaryOfAFormOnly) {
    const struct {
        const char* contentType;
        const char* boundary;
    } cases[] = {
        {"multipart/form-data; boundary=abc123", "abc123"},
        {"Multipart/Form-Data;boundary=\"a b;c\"", "a b;c"},
        {"multipart/form-data; charset=utf-8; BOUNDARY=xyz", "xyz"},
        {"multipart/form-data", ""},
        {"multipart/form-data; boundary=", ""},
        {"multipart/mixed; boundary=abc", ""},
        {"application/json", ""},
        {"", ""},
        {"multipart/form-data; boundary=\"unterminated", "unterminated"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.contentType);
        EXPECT_EQ(service::formBoundary(k.contentType), k.boundary);
    }
    // A 300-character boundary is far beyond the 70 characters RFC 2046 allows for a boundary, and
    // it yields an empty result.
    EXPECT_EQ(service::formBoundary("multipart/form-data; boundary=" + std::string(300, 'b')), "");
}

TEST(FormData, SplitsWellFormedBodiesAndRefusesMalformedOnes) {
    // The content contains CRLF and a line beginning with two dashes that is not the B delimiter,
    // so a split on anything but CRLF--B would cut it.
    const std::string img = "\xff\xd8jpeg\r\n--xy not a delimiter\r\n\xff\xd9";
    // The first part has a quoted filename containing a semicolon. The second has a lowercase
    // header name and an unquoted name value.
    const std::string good = "--B\r\n"
                             "Content-Disposition: form-data; name=\"img\"; filename=\"a;b.jpeg\"\r\n"
                             "Content-Type: image/jpeg\r\n\r\n" +
                             img +
                             "\r\n--B\r\n"
                             "content-disposition: form-data; name=data\r\n\r\n"
                             "{\"prompt\": \"x\"}\r\n--B--\r\n";
    std::vector<FormPart> parts;
    ASSERT_TRUE(service::parseForm(good, "B", parts));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "img");
    EXPECT_EQ(parts[0].filename, "a;b.jpeg");
    EXPECT_EQ(parts[0].contentType, "image/jpeg");
    EXPECT_EQ(parts[0].content, img);
    EXPECT_EQ(parts[1].name, "data");
    EXPECT_EQ(parts[1].filename, "");
    EXPECT_EQ(parts[1].content, "{\"prompt\": \"x\"}");

    const struct {
        const char* name;
        std::string body;
        bool ok;
        size_t parts;
    } cases[] = {
        {"preamble and epilogue", "ignored\r\n" + good + "trailing", true, 2},
        {"empty part", "--B\r\nContent-Disposition: form-data; name=\"e\"\r\n\r\n\r\n--B--", true, 1},
        {"no parts at all", "--B--\r\n", true, 0},
        {"padding after a delimiter", "--B \t\r\nContent-Disposition: form-data; name=a\r\n\r\nv\r\n--B--",
         true, 1},
        {"no closing delimiter", "--B\r\nContent-Disposition: form-data; name=a\r\n\r\nvalue", false, 0},
        {"only a preamble", "Content-Disposition: form-data; name=a\r\n\r\nv\r\n--B--", true, 0},
        {"no delimiter at all", "Content-Disposition: form-data; name=a\r\n\r\nv", false, 0},
        {"headers never end", "--B\r\nContent-Disposition: form-data; name=a\r\n", false, 0},
        {"part without a name", "--B\r\nContent-Disposition: form-data\r\n\r\nv\r\n--B--", false, 0},
        {"part without a disposition", "--B\r\nContent-Type: text/plain\r\n\r\nv\r\n--B--", false, 0},
        {"not form-data", "--B\r\nContent-Disposition: attachment; name=a\r\n\r\nv\r\n--B--", false, 0},
        {"header line without a colon", "--B\r\nContent-Disposition form-data\r\n\r\nv\r\n--B--", false, 0},
        {"bare LF line ends", "--B\nContent-Disposition: form-data; name=a\n\nv\n--B--", false, 0},
        {"garbage after a delimiter", "--B junk\r\n", false, 0},
        {"empty body", "", false, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // parts is reused from case to case, and its size is checked only when parsing succeeds.
        EXPECT_EQ(service::parseForm(k.body, "B", parts), k.ok);
        if (k.ok) {
            EXPECT_EQ(parts.size(), k.parts);
        }
    }

    // A bounded number of parts: a body of tiny parts cannot make an unbounded list.
    std::string many;
    for (int i = 0; i < 65; ++i) {
        many += "--B\r\nContent-Disposition: form-data; name=p\r\n\r\nv\r\n";
    }
    many += "--B--";
    // The default part limit refuses 65 parts; passing 100 as the limit accepts all of them.
    EXPECT_FALSE(service::parseForm(many, "B", parts));
    EXPECT_TRUE(service::parseForm(many, "B", parts, 100));
    EXPECT_EQ(parts.size(), 65u);
}

// A part's header block is a few lines; a block beyond 8 KiB is refused whatever it holds, and the body
// after such a block is never searched for the block's end.
TEST(FormData, RefusesAPartHeaderBlockBeyondItsCap) {
    // Builds a one-part form around the given Content-Disposition value.
    const auto form = [](const std::string& disposition) {
        return "--B\r\nContent-Disposition: " + disposition + "\r\n\r\nv\r\n--B--\r\n";
    };
    const std::string head = "form-data; name=a; filename=\"";
    // "Content-Disposition: " (21) + the value + "\"" make the block.
    const std::size_t fits = 8 * 1024 - 21 - head.size() - 1;
    const struct {
        const char* name;
        std::string body;
        bool ok;
    } cases[] = {
        {"a long file name within the cap", form(head + std::string(fits, 'f') + "\""), true},
        {"one byte beyond the cap", form(head + std::string(fits + 1, 'f') + "\""), false},
        {"2 Mi parameters without a value", form("form-data; name=a" + std::string(2 << 20, ';')), false},
        {"a block that never ends, in a large body",
         "--B\r\nContent-Disposition: form-data; name=a\r\nX: " + std::string(4 << 20, 'x'), false},
    };
    std::vector<FormPart> parts;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(service::parseForm(k.body, "B", parts), k.ok);
        if (k.ok) {
            ASSERT_EQ(parts.size(), 1u);
            EXPECT_EQ(parts[0].filename.size(), fits);
        }
    }
}

// Parameters without a value are skipped, however many there are, and those after them still count.
TEST(FormData, ParametersAfterManyEmptyOnesStillCount) {
    // 256 KiB of empty parameters sit before the boundary, and in the second case also between
    // parameters and after the quoted value.
    const std::string many(256 * 1024, ';');
    EXPECT_EQ(service::formBoundary("multipart/form-data" + many + "; boundary=xyz"), "xyz");
    EXPECT_EQ(service::formBoundary("multipart/form-data; a" + many + "b; boundary=\"q;r\"" + many), "q;r");
    std::vector<FormPart> parts;
    // Empty parameters, a space-only one and a bare x without a value are all skipped before name
    // is found.
    ASSERT_TRUE(service::parseForm(
        "--B\r\nContent-Disposition: form-data;;; ;x; name=\"n\";;\r\n\r\nv\r\n--B--", "B", parts));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, "n");
}
