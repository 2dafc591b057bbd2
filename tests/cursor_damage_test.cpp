// The result cursor on hand-made entries: missing headers, blocks without
// data, counts and heads that claim more than the block holds, and the
// choice of the event of a list.
#include <cstring>
#include <random>

#include "../src/facade/result_print.h"
#include "cursor_test_support.h"

namespace {

using namespace cursor_test;
using bytes = std::vector<unsigned char>;

// Event types given to result_list::add. An entry with kUpdate counts as a slow event and one with
// kTrigger as a fast event when the cursor picks the event of a list, as EventOfTheList below
// relies on.
constexpr int kTrigger = 1, kUpdate = 3;

// Gives a test its own list and a cursor of the matching generation. GetData answers addresses
// inside the entries of l, so l has to outlive cur; it is declared first and therefore destroyed
// last.
template <class G>
class CursorDamage : public ::testing::Test {
protected:
    result_list<G> l;
    velk_daq_getdata cur{G::is_2024};
    // Hands the list to the cursor and answers the channel count, which includes broken and null
    // entries. The cursor then stands on channel 0. Calling it again starts over, also after a
    // failed SetChan.
    int adopt() { return set_res(cur, l.list); }
};
TYPED_TEST_SUITE(CursorDamage, Generations, gen_names);

// Builds a whole update record in the generation's own layout. Only the name and the value vary;
// the status and the time are fixed.
template <class G>
bytes update_block(const char* prop, float value) {
    typename G::upd_block u{};
    // The copy stops one byte short of the field and u{} has zeroed the rest, so even a name that
    // is too long ends in a NUL.
    std::strncpy(u.upd_prop, prop, sizeof u.upd_prop - 1);
    u.upd_ch_status = 3;
    u.upd_ch_time = time_stamp{1704067200, 7};
    u.upd_ch_data = value;
    return bytes_of(u);
}

// A failing SetHead leaves no current channel behind.
TYPED_TEST(CursorDamage, FailedSetHeadClearsTheCursor) {
    // Channel 0 is whole. Channels 1 to 3 each lose one header by having its offset set to 0, and
    // channel 4 is a null entry. A broken entry still takes its place in the numbering, so five
    // channels are adopted and the fault shows only when the channel is selected.
    velk_daq_getdata& c = this->cur;
    this->l.add(1, kTrigger, "A", VELK_BLOCK_SPECT_FLOAT, bytes(8));
    this->l.add(1, kTrigger, "B", VELK_BLOCK_SPECT_FLOAT, bytes(8)).res.sbchdata[0].sbhd = 0;
    this->l.add(1, kTrigger, "C", VELK_BLOCK_SPECT_FLOAT, bytes(8)).res.sbchdata[0].chhd = 0;
    this->l.add(1, kTrigger, "D", VELK_BLOCK_SPECT_FLOAT, bytes(8)).res.sbchdata[0].evhd = 0;
    this->l.list.push_back(nullptr);
    ASSERT_EQ(this->adopt(), 5);
    // The code tells which header was absent: -3 for sbhd, -4 for chhd, -2 for evhd and -1 for an
    // entry that is itself null.
    const struct {
        int ich, code;
    } cases[] = {{1, -3}, {2, -4}, {3, -2}, {4, -1}};
    testing::internal::CaptureStdout();
    for (const auto& k : cases) {
        // A good channel is selected first, so that there is something to clear: the null answers
        // below then show that the failed call dropped the previous channel's pointers.
        ASSERT_EQ(c.SetChan(0), 3);
        EXPECT_EQ(c.SetChan(k.ich), k.code) << k.ich;
        EXPECT_EQ(c.GetStatus(), 0);
        EXPECT_EQ(c.GetChanHead(), nullptr);
        EXPECT_EQ(c.GetChanHead_2010(), nullptr);
        EXPECT_EQ(c.GetEventHead(), nullptr);
        EXPECT_EQ(c.GetEventHead_2024(), nullptr);
        EXPECT_EQ(c.GetData(), nullptr);
        EXPECT_EQ(c.GetPropName(), nullptr);
        EXPECT_EQ(c.GetSpect(0), nullptr);
        ASSERT_EQ(this->adopt(), 5);  // a new list brings the cursor back
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // Only parts of the messages are compared, since the captured text holds the output of four
    // failures and of the accessors called after them.
    EXPECT_NE(out.find("srvb pointer = NULL"), std::string::npos);
    EXPECT_NE(out.find("velk_daq_getdata::SetHead: channel header pointer = NULL"), std::string::npos);
}

// A channel that cannot be set up is reported once, on stderr.
TYPED_TEST(CursorDamage, PrintPropOfABrokenChannel) {
    // PrintProp(1) fails with the -3 of a zero sbhd and leaves the status at 0. PrintProp(0) does
    // not select channel 0 anew in that state: it reports the status and prints nothing of the
    // channel, though that channel is whole.
    this->l.add(1, kTrigger, "A", VELK_BLOCK_SPECT_FLOAT, bytes(8));
    this->l.add(1, kTrigger, "B", VELK_BLOCK_SPECT_FLOAT, bytes(8)).res.sbchdata[0].sbhd = 0;
    ASSERT_EQ(this->adopt(), 2);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    this->cur.PrintProp(1);
    this->cur.PrintProp(0);  // the cursor is left without a channel
    const std::string out = testing::internal::GetCapturedStdout();
    // The whole text is compared, so a second report of the same failure would make the test fail.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "velk_daq_getdata::PrintProp: can not set channel 1 ret= -3\n"
              "velk_daq_getdata::PrintProp: wrong Status= 0\n");
    EXPECT_EQ(out.find(" channel "), std::string::npos);
}

// Equipment words: their own kind, handed out by neither value nor spectrum.
TYPED_TEST(CursorDamage, EquipmentData) {
    // Eight bytes make two 32-bit words, hence ndata 2. The second word, bytes 1, 0, 0, 0, reads
    // as 1 with the low byte first. GetSpectPar and GetSpectVal do serve this kind, while
    // GetDataPtrs answers 4 and GetPropType 5.
    this->l.add(1, kTrigger, "EQ", VELK_BLOCK_EQDATA, bytes{0, 0, 0, 7, 1, 0, 0, 0});
    ASSERT_EQ(this->adopt(), 1);
    EXPECT_EQ(this->cur.GetPropType(), 5);
    EXPECT_EQ(this->cur.GetData(), this->l.entries[0]->bytes() + sizeof(typename TypeParam::chan_header));
    EXPECT_EQ(this->cur.GetDataPtrs(nullptr, nullptr, nullptr, 0), 4);
    int ndata = 0;
    ASSERT_EQ(this->cur.GetSpectPar(nullptr, nullptr, nullptr, &ndata, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(ndata, 2);
    EXPECT_EQ(this->cur.GetSpectVal(0, 1), 1.0f);
}

// A generic spectrum counts as many members as its head names only when
// they are all in the block.
TYPED_TEST(CursorDamage, GenericSpectrumMembersMustBeInTheBlock) {
    // The fourth field of the head is the member count and both blocks have one float per member.
    // The first names 2 members and holds 3 and 4, so member 1 reads as 4.
    bytes whole = bytes_of(velk_generic_spect_head{0, 1, 1, 2, 1, VELK_BLOCK_SPECT_FLOAT});
    append(whole, bytes_of(float(3)));
    append(whole, bytes_of(float(4)));
    // This head claims 1000000000 members, some 4 GB of floats, with 4 bytes behind it. The count
    // becomes 0 and not 1: a head that claims too much loses its members altogether, and
    // GetSpect(0) then answers null although one float is present.
    bytes claims = bytes_of(velk_generic_spect_head{0, 1, 1, 1000000000, 1, VELK_BLOCK_SPECT_FLOAT});
    append(claims, bytes_of(float(3)));
    this->l.add(1, kTrigger, "G2", VELK_BLOCK_GENERIC_SPECT, whole);
    this->l.add(1, kTrigger, "GX", VELK_BLOCK_GENERIC_SPECT, claims);
    ASSERT_EQ(this->adopt(), 2);
    EXPECT_EQ(this->cur.GetNmemb(), 2);
    EXPECT_EQ(this->cur.GetSpectVal(1, 0), 4.0f);
    ASSERT_EQ(this->cur.SetChan(1), 3);
    EXPECT_EQ(this->cur.GetNmemb(), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(this->cur.GetSpect(0), nullptr);
    testing::internal::GetCapturedStdout();
}

// An extracted member keeps its device block's type in the upper 16 bits.
TYPED_TEST(CursorDamage, ExtractedMemberTypes) {
    // The type word is split: the lower half tells how to read the samples and the upper half
    // which device block they came from. Four bytes are two int16 samples of a single member, and
    // 0xff, 0xff is -1 in either byte order.
    this->l.add(1, kTrigger, "DEV:2", VELK_BLOCK_SPECT_INT16 | (uint32_t(VELK_BLOCK_DEV_INT16_8) << 16),
                bytes{0, 1, 0xff, 0xff});
    ASSERT_EQ(this->adopt(), 1);
    EXPECT_EQ(this->cur.GetDataType(), VELK_BLOCK_SPECT_INT16);
    EXPECT_EQ(this->cur.GetDeviceType(), VELK_BLOCK_DEV_INT16_8);
    EXPECT_EQ(this->cur.GetNmemb(), 1);
    EXPECT_EQ(this->cur.GetSpectVal(0, 1), -1.0f);
}

// A channel whose ldata equals the header size carries no data.
TYPED_TEST(CursorDamage, LdataEqualToTheHeaderSize) {
    // Selecting a channel without data still works and answers its kind: 3 for the spectrum, 4 for
    // the image, 2 for the update and the name-value channel. It is the accessors that must notice
    // the absent data, by -2, a null pointer, 0.0 or true, depending on what they return.
    velk_daq_getdata& c = this->cur;
    this->l.add(1, kTrigger, "S", VELK_BLOCK_SPECT_FLOAT, bytes());
    this->l.add(1, kTrigger, "I", VELK_BLOCK_IMAGE_EXT, bytes());
    this->l.add(1, kUpdate, "U", TypeParam::upd_type, bytes());
    this->l.add(1, kTrigger, "N", VELK_BLOCK_NAME_VALUE, bytes());
    ASSERT_EQ(this->adopt(), 4);
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.GetData(), nullptr);
    EXPECT_EQ(c.GetSpectPar(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr), -2);
    EXPECT_EQ(c.GetSpect(0), nullptr);
    EXPECT_EQ(c.GetSpectVal(0, 0), 0.0f);
    EXPECT_EQ(c.GetDataPtrs(nullptr, nullptr, nullptr, 0), -2);
    EXPECT_EQ(c.GetDescr(), -2);
    ASSERT_EQ(c.SetChan(1), 4);
    EXPECT_EQ(c.GetImagePar(nullptr, nullptr, nullptr, nullptr), -2);
    EXPECT_EQ(c.GetImageSize(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -2);
    EXPECT_EQ(c.GetImageHeader(), nullptr);
    EXPECT_EQ(c.GetImage(), nullptr);
    EXPECT_EQ(c.ConvertImage(), nullptr);
    ASSERT_EQ(c.SetChan(2), 2);
    EXPECT_STREQ(c.GetPropName(), "U");  // no update record to take the name from
    // The accessors that return a bool answer true on failure, so a test for success is an
    // ASSERT_FALSE. The null output pointers are allowed here as well.
    EXPECT_TRUE(c.GetSlowPrm(nullptr, nullptr, nullptr));
    EXPECT_EQ(c.GetSingle(0), 0.0f);
    ASSERT_EQ(c.SetChan(3), 2);
    EXPECT_TRUE(c.GetValNamPrm(nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(c.GetValNamChan(nullptr, nullptr, 0));
    testing::internal::GetCapturedStdout();
}

// A slow channel is named by its update record only when the record is
// whole; every name is terminated, even from a full field.
TYPED_TEST(CursorDamage, SlowNamesAndShortUpdateBlocks) {
    // The cut record is one byte shorter than the structure, the smallest damage that makes it
    // incomplete. The third name fills its field to the last byte and so has no room for a NUL
    // there.
    velk_daq_getdata& c = this->cur;
    bytes whole = update_block<TypeParam>("PROP", 2.5f);
    bytes cut(whole.begin(), whole.end() - 1);
    const std::string full(TypeParam::chan_name_size, 'n');
    this->l.add(1, kUpdate, "CHAN", TypeParam::upd_type, whole);
    this->l.add(1, kUpdate, "CHAN", TypeParam::upd_type, cut);
    this->l.add(1, kTrigger, full.c_str(), VELK_BLOCK_SPECT_FLOAT, bytes(4));
    this->l.add(1, kUpdate, "PROP", TypeParam::upd_type, update_block<TypeParam>("PROP", 9.0f));
    ASSERT_EQ(this->adopt(), 4);
    EXPECT_STREQ(c.GetPropName(), "PROP");
    float v = 0;
    ASSERT_FALSE(c.GetSlowPrm(&v, nullptr, nullptr));
    EXPECT_EQ(v, 2.5f);
    // With the record cut, the name falls back to the one in the channel header, "CHAN", and the
    // value is refused, although the missing byte is at the end of the record and its name field
    // may be intact.
    ASSERT_EQ(c.SetChan(1), 2);
    EXPECT_STREQ(c.GetPropName(), "CHAN");
    EXPECT_TRUE(c.GetSlowPrm(&v, nullptr, nullptr));
    EXPECT_EQ(c.GetSingle(0), 0.0f);
    float dt = -1;
    EXPECT_EQ(c.GetDataPtrs(nullptr, &dt, nullptr, 0), 2);
    ASSERT_EQ(c.SetChan(2), 3);
    // Making a string of the answer would run on into the next header field if the cursor returned
    // the raw field, so equality shows that the name was terminated at its full length.
    EXPECT_EQ(std::string(c.GetPropName()), full);
    const char* name = nullptr;
    ASSERT_EQ(c.GetChanInfo(&name, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(name), full);
    // Channel 0 has "CHAN" in its header and "PROP" in its record, while channel 3 has "PROP" in
    // both. The answer 0 shows that the search goes by the record's name and stops at the first
    // match.
    EXPECT_EQ(c.SetProp("PROP"), 2);  // present twice: the first
    EXPECT_EQ(c.GetChanNumb(), 0);
}

// The block says it has 1000 entries but ends after two, so the cursor has to work with the number
// that fits: indexes 0 and 1 are served, -1 and 2 are refused. The comment and the entry names
// fill their fields without a NUL and must still come back as terminated strings of 80 characters.
TYPED_TEST(CursorDamage, NameValueCountBeyondTheBlock) {
    velk_daq_getdata& c = this->cur;
    bytes d = bytes_of(int32_t(4));
    std::string comment(80, 'c');  // no NUL in the field
    d.insert(d.end(), comment.begin(), comment.end());
    // The claimed count sits between the comment field and the entries; ndata below must be 2 and
    // not this number.
    append(d, bytes_of(int32_t(1000)));
    for (int i = 0; i < 2; ++i) {
        velk_name_value_channel e{};
        std::memset(e.name, 'a' + i, sizeof e.name);  // nor in the names
        e.value = float(i) + 0.5f;
        append(d, bytes_of(e));
    }
    this->l.add(1, kTrigger, "NV", VELK_BLOCK_NAME_VALUE, d);
    ASSERT_EQ(this->adopt(), 1);
    int ndata = 0;
    const char* text = nullptr;
    const velk_name_value_channel* first = nullptr;
    ASSERT_FALSE(c.GetValNamPrm(nullptr, nullptr, &text, &ndata, &first));
    EXPECT_EQ(ndata, 2);
    EXPECT_EQ(std::string(text), comment);
    const char* name = nullptr;
    float v = 0;
    ASSERT_FALSE(c.GetValNamChan(&name, &v, 1));
    EXPECT_EQ(std::string(name), std::string(80, 'b'));
    EXPECT_EQ(v, 1.5f);
    // An index below zero is refused with the same "too big" wording as one past the end. The
    // messages carry no line break, so the three run together in the expected text, and their
    // maximum is the number of entries present, not the claimed 1000.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(c.GetValNamChan(&name, &v, 2));
    EXPECT_EQ(c.GetSingle(-1), 0.0f);
    EXPECT_EQ(c.GetSingle(2), 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "velk_daq_getdata::GetValNamChan()  channel is too big 2 max: 2"
              "velk_daq_getdata::GetSingle: member number is too big -1 max: 2"
              "velk_daq_getdata::GetSingle: member number is too big 2 max: 2");
}

// Writes the length as it is given, without comparing it with the pixels, so that a caller can
// make a head that contradicts its data. The 3 in the head is what GetImagePar answers as the
// frame number.
bytes plain_image(int32_t w, int32_t h, int32_t bpp, int32_t length, const bytes& pixels) {
    bytes d = bytes_of(velk_image_frame_head{w, h, bpp, 0, 3, 0, 5, length, 0});
    append(d, pixels);
    return d;
}

// The extended counterpart of plain_image: length and pixel_bytes are separate, so the head can
// claim more or less than follows. The start of 4 and the binning of 2 are fixed and come back
// from GetImageSize as xs and xinc.
bytes ext_image(int32_t nx, int32_t ny, int32_t bpp, int32_t length, size_t pixel_bytes) {
    velk_image_ext_frame_head e{};
    e.width = e.aoi_width = nx;
    e.height = e.aoi_height = ny;
    e.x_start = 4;
    e.hbin = 2;
    e.bpp = bpp;
    e.length = length;
    bytes d = bytes_of(e);
    // The resize appends pixel bytes of value 1 behind the head, so every pixel of a one-byte
    // image converts to 1.0.
    d.resize(d.size() + pixel_bytes, 1);
    return d;
}

// ConvertImage answers only for heads that agree with the bytes present.
TYPED_TEST(CursorDamage, ConvertImage) {
    const bytes px = {0, 1, 0, 2, 0, 3, 0, 4};
    // Several bad heads agree with themselves, so that one particular check has to refuse them.
    // Sizes of -2 by -2 multiply to 4, the given length. 65537 * 65536 is 4295032832, which cut to
    // 32 bits leaves 65536, again the given length, so the product needs more than 32 bits. One
    // pixel of 5 bytes has the right length, 5, and fails by its pixel size alone.
    const struct {
        const char* what;
        int type;
        bytes data;
        bool ok;
    } cases[] = {
        {"2x2 of 2 bytes", VELK_BLOCK_IMAGE, plain_image(2, 2, 2, 8, px), true},
        {"length beyond the data", VELK_BLOCK_IMAGE, plain_image(2, 2, 2, 8, bytes(px.begin(), px.end() - 1)), false},
        {"length not the pixel count", VELK_BLOCK_IMAGE, plain_image(2, 2, 2, 6, px), false},
        {"5 bytes per pixel", VELK_BLOCK_IMAGE, plain_image(1, 1, 5, 5, bytes(5)), false},
        {"extended 5 bytes per pixel", VELK_BLOCK_IMAGE_EXT, ext_image(1, 1, 5, 5, 5), false},
        {"extended negative sizes", VELK_BLOCK_IMAGE_EXT, ext_image(-2, -2, 1, 4, 4), false},
        {"product beyond 32 bits", VELK_BLOCK_IMAGE_EXT, ext_image(65537, 65536, 1, 65536, 65536), false},
        {"zero length", VELK_BLOCK_IMAGE_EXT, ext_image(0, 0, 1, 0, 0), false},
        {"extended 3x1 of 1 byte", VELK_BLOCK_IMAGE_EXT, ext_image(3, 1, 1, 3, 3), true},
    };
    for (const auto& k : cases) this->l.add(1, kTrigger, k.what, uint32_t(k.type), k.data);
    ASSERT_EQ(this->adopt(), int(std::size(cases)));
    velk_daq_getdata& c = this->cur;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        // A contradictory head does not keep the channel from being selected as an image, status
        // 4; only ConvertImage refuses it, by returning null.
        ASSERT_EQ(c.SetChan(int(i)), 4);
        EXPECT_EQ(c.ConvertImage() != nullptr, cases[i].ok);
    }
    ASSERT_EQ(c.SetChan(0), 4);
    const float* f = c.ConvertImage();
    ASSERT_NE(f, nullptr);
    // The bytes 0, 1, 0, 2, 0, 3, 0, 4 become 1, 2, 3, 4, so two-byte pixels are read with the
    // high byte first. The pixel at x 1, y 1 is element 1 * 2 + 1 = 3, the last one.
    EXPECT_EQ(std::vector<float>(f, f + 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(c.GetImageVal(1, 1), 4.0f);
    // Channel 8 is the last case, the 3x1 image. Converting it while f still points to the array
    // of channel 0 sets up the lifetime check at the end of this test.
    ASSERT_EQ(c.SetChan(8), 4);
    ASSERT_NE(c.ConvertImage(), nullptr);
    int xs = 0, nx = 0, xinc = 0;
    EXPECT_EQ(c.GetImageSize(&xs, &xinc, &nx, nullptr, nullptr, nullptr), 3);
    EXPECT_EQ(xs, 4);
    EXPECT_EQ(xinc, 2);
    EXPECT_EQ(c.GetImageVal(2, 0), 1.0f);
    EXPECT_EQ(f[3], 4.0f);  // the first array lives on until the next list
}

// A plain image's packed words.
TYPED_TEST(CursorDamage, PlainImageSizeFromPackedWords) {
    // The width word has the start in its upper 16 bits and the size in its lower 16: (16 << 16) |
    // 512 gives start 16 and size 512, and the height word gives 2 and 1 likewise. The third word
    // has the bytes per pixel in its lowest bits, the y increment 3 from bit 4 and the x increment
    // 5 from bit 18. The head alone is enough for this, as there are no pixels.
    this->l.add(1, kTrigger, "IMG", VELK_BLOCK_IMAGE,
                plain_image((16 << 16) | 512, (2 << 16) | 1, 1 | (3 << 4) | (5 << 18), 0, bytes()));
    ASSERT_EQ(this->adopt(), 1);
    int xs = 0, xinc = 0, nx = 0, ys = 0, yinc = 0, ny = 0;
    EXPECT_EQ(this->cur.GetImageSize(&xs, &xinc, &nx, &ys, &yinc, &ny), 0);
    EXPECT_EQ(std::vector<int>({xs, xinc, nx, ys, yinc, ny}), std::vector<int>({16, 5, 512, 2, 3, 1}));
    uint32_t frame = 0;
    int bpp = 0;
    EXPECT_EQ(this->cur.GetImagePar(&frame, nullptr, &bpp, nullptr), 0);
    EXPECT_EQ(frame, 3u);
    EXPECT_EQ(bpp, 1);
}

// The first fast event newer than every slow event before it; else the
// newest slow event. The cursor comes back to its channel.
TYPED_TEST(CursorDamage, EventOfTheList) {
    // In the first case fast event 4 is older than slow event 5 before it, so it is passed over
    // and the newest slow event, 7, is chosen. In the second, 6 is newer than 5 and wins at once,
    // whatever follows. In the third there is no slow event before 3, so it wins although 9 is
    // newer.
    const struct {
        std::vector<std::pair<int, int>> entries;  // number, event type
        uint64_t chosen;
    } cases[] = {
        {{{5, kUpdate}, {4, kTrigger}, {7, kUpdate}}, 7},
        {{{5, kUpdate}, {6, kTrigger}, {9, kUpdate}}, 6},
        {{{3, kTrigger}, {9, kUpdate}}, 3},
    };
    for (const auto& k : cases) {
        result_list<TypeParam> l;
        for (const auto& e : k.entries) l.add(uint64_t(e.first), e.second, "X", VELK_BLOCK_SPECT_FLOAT, bytes(4));
        velk_daq_getdata c(TypeParam::is_2024);
        ASSERT_EQ(set_res(c, l.list), int(k.entries.size()));
        // The cursor is moved off channel 0 first; otherwise the check that it comes back to its
        // channel could not tell a return from a reset.
        ASSERT_EQ(c.SetChan(1), 3);
        uint64_t num = 0;
        // Event numbers have 64 bits in a 2024 list and 32 bits in the others, hence two calls;
        // both answers are widened to the same type for the comparison.
        if constexpr (TypeParam::is_2024) {
            ASSERT_EQ(c.GetEventInfo_2024(&num, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        } else {
            uint32_t n32 = 0;
            ASSERT_EQ(c.GetEventInfo(&n32, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
            num = n32;
        }
        EXPECT_EQ(num, k.chosen);
        EXPECT_EQ(c.GetChanNumb(), 1);
        EXPECT_EQ(c.GetStatus(), 1);
    }
}

// A cursor reads one kind of list; an absent or empty list leaves none.
TEST(CursorLists, AbsentEmptyAndMismatchedLists) {
    result_list<velk_gen_2010> l;
    l.add(1, kTrigger, "A", VELK_BLOCK_SPECT_FLOAT, bytes(4));
    result_list<velk_gen_2024> l24;
    l24.add(1, kTrigger, "A", VELK_BLOCK_SPECT_FLOAT, bytes(4));
    std::vector<velk_channel_entry_long*> empty;

    // The refusals have their own codes: -1 for a list of the other kind, -11 for an empty list
    // and -12 for none. An empty list given after a good one also drops the old channel, so no
    // header of the earlier list can be reached.
    testing::internal::CaptureStdout();
    velk_daq_getdata c;
    EXPECT_EQ(c.SetRes_2024(&l24.list), -1);
    EXPECT_EQ(c.GetRes_2024(), nullptr);
    ASSERT_EQ(c.SetRes(&l.list), 1);
    EXPECT_EQ(c.SetRes(&empty), -11);
    EXPECT_EQ(c.GetStatus(), 0);
    EXPECT_EQ(c.GetNchan(), 0);
    EXPECT_EQ(c.GetChanHead_2010(), nullptr);
    EXPECT_EQ(c.SetRes(nullptr), -12);
    EXPECT_EQ(c.GetRes(), nullptr);

    // A cursor made for 2024 lists refuses the others until Clean(false) takes it out of that
    // mode; after that the same object accepts the 2010 list.
    velk_daq_getdata c24(true);
    EXPECT_EQ(c24.SetRes(&l.list), -1);
    EXPECT_EQ(c24.GetRes(), nullptr);
    EXPECT_EQ(c24.SetRes_2024(&l24.list), 1);
    c24.Clean(false);
    EXPECT_FALSE(c24.is_data_2024());
    EXPECT_EQ(c24.SetRes(&l.list), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("velk_daq_getdata::SetRes_2024: "), std::string::npos);
    EXPECT_NE(out.find("velk_daq_getdata::SetRes: "), std::string::npos);

    // The cursor c was last given a null list, so both selections fail before looking for a
    // channel. They report on stderr, whereas the refused lists above were reported on stdout.
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.SetChan(0), -1);
    EXPECT_EQ(c.SetProp("A"), -10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "velk_daq_getdata::SetChan: Status= 0 Res= 0 Res2024= 0 Nchan= 0\n"
              "velk_daq_getdata::SetProp: Status= 0 Res= 0 Nchan= 0\n");
}

}  // namespace

namespace {

// Every accessor on blocks of every type code, with lengths around their
// heads and arbitrary content: under AddressSanitizer this shows that none
// reads beyond a block (each is a malloc block of exactly ldata bytes).
TYPED_TEST(CursorDamage, EveryAccessorStaysInsideArbitraryBlocks) {
    // The fixed seed makes the blocks the same in every run, so a failure can be repeated. There
    // are 41 types with 16 lengths, 656 blocks for a generation.
    std::mt19937 rng(13);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (uint32_t type = 0; type <= 40; ++type) {
        for (size_t len : {0, 3, 16, 39, 40, 41, 87, 88, 95, 96, 100, 171, 172, 271, 272, 300}) {
            bytes d(len);
            for (auto& b : d) b = static_cast<unsigned char>(rng());
            result_list<TypeParam> l;
            // The event types 0 to 3 include both kTrigger and kUpdate, and about half of the
            // blocks also get a device type in the upper 16 bits, so that the paths for extracted
            // members are taken too.
            const int evtype = int(rng() % 4);
            l.add(1, evtype, "X", type | (rng() % 2 ? 0x00150000u : 0u), d);
            velk_daq_getdata c(TypeParam::is_2024);
            if (set_res(c, l.list) != 1) continue;
            const char* name = nullptr;
            const void* p = nullptr;
            float f = 0;
            int n = 0;
            int64_t t = 0;
            // The answers are ignored from here on: arbitrary content has no right answer, and
            // what counts is which bytes the calls touch.
            c.GetChanInfo(&name, nullptr, nullptr, nullptr);
            c.GetString(0, &n);
            c.GetSlowPrm(&f, &n, &t);
            c.GetValNamPrm(nullptr, nullptr, &name, &n, nullptr);
            // Starts one below the first member and includes the count itself, so with up to 9
            // members an index on either side of the valid range is tried. With no members it
            // still runs for -1 and 0.
            for (int m = -1; m <= std::min(c.GetNmemb(), 9); ++m) {  // a damaged generic head may claim millions
                c.GetValNamChan(&name, &f, m);
                c.GetSingle(m);
                c.GetSpect(m);
                c.GetSpectPar(&f, &f, &f, &n, m, &n, &n, nullptr);
                for (int i : {-1, 0, 1, 7, 70}) c.GetSpectVal(m, i);
                c.GetRoiPar(&p, &f, &f, &f, &n, m);
                c.GetDataPtrs(nullptr, &f, &p, m);
            }
            c.GetDescr();
            c.GetImagePar(nullptr, &n, &n, &n);
            c.GetImageSize(&n, &n, &n, &n, &n, &n);
            c.GetImageHeader();
            c.GetImage();
            c.ConvertImage();
            c.GetImageVal(0, 0);
            c.PrintEvent();
            c.PrintProp(0);
            // The print functions take the list of the older generations first and the 2024 list
            // second; the one that does not apply is null.
            if constexpr (TypeParam::is_2024) {
                velk_facade::print_fast(nullptr, &l.list);
                velk_facade::print_name_value(nullptr, &l.list);
                velk_facade::print_slow(nullptr, &l.list);
                velk_facade::print_image(nullptr, &l.list);
            } else {
                velk_facade::print_fast(&l.list, nullptr);
                velk_facade::print_name_value(&l.list, nullptr);
                velk_facade::print_slow(&l.list, nullptr);
                velk_facade::print_image(&l.list, nullptr);
            }
        }
    }
    // The captured text is dropped; capturing only keeps the many error messages out of the test's
    // output.
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
}

}  // namespace
