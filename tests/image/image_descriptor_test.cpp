// Image descriptors and framebuffer devices: defaults, the frame aspect fraction and the choice
// of default output and capture devices.
#include "image/image_descriptor.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "image/preferred_devices.h"
#include "tests/support/fresh_process.h"

namespace {

// Filling the record with 0x5A first shows which fields the initialiser writes: a field it leaves
// keeps the pattern. image_desc_init leaves the sizes and the picture's form alone, so a caller
// has to set them or call image_desc_clear for the picture.
TEST(ImageDescriptor, InitLeavesSizesAndInitClearsThePicture) {
  ImageDescriptor d;
  std::memset(&d, 0x5A, sizeof d);
  image_desc_init(&d);
  EXPECT_EQ(d.pixels, nullptr);
  EXPECT_EQ(d.target, nullptr);
  EXPECT_EQ(d.kind, 0u);
  EXPECT_EQ(d.width, 0x5A5A5A5A);
  EXPECT_EQ(d.picture.form, 0x5A5A5A5Au);
  // The default control can be called at once, even with a null target, so a put needs no check
  // for an attached output.
  EXPECT_EQ(d.control(nullptr, kFbPut, 0), STATUS_OK);
  image_desc_clear(&d.picture);
  EXPECT_EQ(d.picture.words, nullptr);
  EXPECT_EQ(d.picture.form, 0u);
  EXPECT_EQ(d.picture.length, 0);
}

TEST(FramebufferDevice, DefaultsAndAPutThroughTheDefaultControlShowsNothing) {
  FramebufferDevice dev;
  std::memset(&dev, 0x77, sizeof dev);
  fb_device_init(&dev);
  EXPECT_EQ(dev.head.kind, 1u);
  EXPECT_EQ(dev.head.picture.words, nullptr);
  EXPECT_EQ(dev.draw_target, nullptr);
  EXPECT_EQ(dev.flags, 0u);
  // 37449 is the 4:3 value from the FrameAspect cases below, so a device whose size is not known
  // yet counts as 4:3.
  EXPECT_EQ(dev.aspect, 37449);
  EXPECT_EQ(dev.size_percent, 100u);
  EXPECT_EQ(dev.convert, nullptr);
  EXPECT_STREQ(dev.format_name, "?");
  EXPECT_EQ(dev.head.width, 0x77777777);  // sizes, buffers and rectangles are the owner's
  EXPECT_EQ(dev.row_stride, 0x7777777777777777);
  dev.message(&dev, nullptr);
  EXPECT_EQ(dev.head.control(dev.head.target, kFbPut, 0), STATUS_OK);
}

// With the head at offset 0, a device and its descriptor share one address. The other checks fix
// only the order within each pair: a new field may go between two of them, but swapping them
// fails.
TEST(FramebufferDevice, RecordBeginsWithItsDescriptorAndKeepsItsFieldOrder) {
  EXPECT_EQ(offsetof(FramebufferDevice, head), 0u);
  EXPECT_LT(offsetof(FramebufferDevice, draw_target), offsetof(FramebufferDevice, device_data));
  EXPECT_LT(offsetof(FramebufferDevice, row_stride), offsetof(FramebufferDevice, aspect));
  EXPECT_LT(offsetof(FramebufferDevice, update_rect), offsetof(FramebufferDevice, output_origin));
  EXPECT_LT(offsetof(FramebufferDevice, output), offsetof(FramebufferDevice, convert));
  EXPECT_LT(offsetof(FramebufferDevice, text), offsetof(FramebufferDevice, format_name));
  EXPECT_LT(offsetof(ImageDescriptor, control), offsetof(ImageDescriptor, target));
  // The picture must end the descriptor exactly; a field added after it, or padding at the end,
  // breaks this sum.
  EXPECT_EQ(offsetof(ImageDescriptor, picture) + sizeof(PictureSlot), sizeof(ImageDescriptor));
}

// Frames with unequal sides give width / (width + height) in 65536ths, rounded down: 4:3 is 4 *
// 65536 / 7 = 37449 and 16:9 is 16 * 65536 / 25 = 41943. Equal sides give 32767, one below half,
// and so does an empty 0 x 0 frame, where the division would have no divisor.
TEST(FrameAspect, FractionsOfCommonFrames) {
  const struct {
    int32_t w, h;
    int64_t f;
  } cases[] = {{4, 3, 37449},     {640, 480, 37449},   {16, 9, 41943},   {1998, 1080, 42540},
               {2048, 1080, 42908}, {2048, 858, 46186}, {100, 100, 32767}, {1, 1, 32767},
               {0, 0, 32767}};
  for (const auto& c : cases) EXPECT_EQ(frame_aspect_fraction(c.w, c.h), c.f) << c.w << "x" << c.h;
}

Status open_none(FramebufferDevice*, const FbDeviceInfo*, int32_t) { return STATUS_OK; }

// The record keeps the pointer it is given, so the info must outlive it; the tests make their
// infos static.
ClassRecord device_class(const FbDeviceInfo* info) {
  ClassRecord r{};
  r.descriptor = info;
  return r;
}

// The default device is state of the whole process, so the case runs in a fresh one; a device
// chosen by another test would make the first selection fail here.
TEST(DefaultDevice, NullRecordChangesNothingAndTheFirstFittingClassStays) {
  run_in_fresh_process([] {
    Problems p;
    static const FbDeviceInfo first{open_none, "Display"};
    static const FbDeviceInfo second{open_none, "Other"};
    ClassRecord a = device_class(&first), b = device_class(&second);
    p.expect(fb_default_device_select(nullptr) == STATUS_OK, "null answers 0");
    p.expect(fb_default_device() == nullptr, "null sets nothing");
    p.expect(fb_default_device_select(&a) == STATUS_OK, "first accepted");
    // No preferred name is set, so this refusal comes from the place being taken and not from the
    // name.
    p.expect(fb_default_device_select(&b) == STATUS_REFUSED, "second refused");
    p.expect(fb_default_device() == &first, "first stays");
    return p.text;
  });
}

// A class fits when its whole name begins the preferred name. The refused classes come first
// because they must fail while the place is still free; after the accepted one, any refusal could
// simply mean that the place is taken.
TEST(DefaultDevice, NamesAreComparedUpToTheEndOfTheClassName) {
  run_in_fresh_process([] {
    Problems p;
    preferred_display_device("DeckLink");
    static const FbDeviceInfo longer{open_none, "DeckLinks"};
    static const FbDeviceInfo other{open_none, "Deck1"};
    static const FbDeviceInfo unnamed{open_none, nullptr};
    static const FbDeviceInfo prefix{open_none, "Deck"};
    ClassRecord l = device_class(&longer), o = device_class(&other), u = device_class(&unnamed),
                x = device_class(&prefix);
    p.expect(fb_default_device_select(&l) == STATUS_REFUSED, "longer name refused");
    p.expect(fb_default_device_select(&o) == STATUS_REFUSED, "other name refused");
    p.expect(fb_default_device_select(&u) == STATUS_REFUSED, "missing name refused");
    p.expect(fb_default_device_select(&x) == STATUS_OK, "leading part accepted");
    return p.text;
  });
}

int g_attached = 0;

// Succeeds only if the client's device is already set, which makes the order inside
// vdigi_client_init visible: device first, then attach.
Status attach_ok(VdigiClient* client, const VdigiInfo*) {
  ++g_attached;
  return client->device ? STATUS_OK : STATUS_FAILED;
}

Status attach_fail(VdigiClient*, const VdigiInfo*) { return STATUS_FAILED; }

TEST(Digitizer, ClientInitWithoutADefaultStillInitialisesTheClient) {
  run_in_fresh_process([] {
    Problems p;
    VdigiClient client;
    std::memset(&client, 0x33, sizeof client);
    int owner = 0;
    // The null answer reports only that there is no digitizer. The client still gets its owner,
    // sizes and parameters, as the checks below show over the 0x33 fill.
    p.expect(vdigi_client_init(&client, &owner) == nullptr, "no default: null");
    p.expect(client.device == nullptr, "device null");
    p.expect(client.owner == &owner, "owner set");
    p.expect(client.frame_sizes[2].width == 640 && client.frame_sizes[2].height == 480, "sizes");
    p.expect(client.zoom == 255 && client.pixel_aspect == 128 && client.position_x == 128 &&
                 client.position_y == 128 && client.slot == nullptr && client.message,
             "parameters");
    p.expect(client.head.picture.words == nullptr, "picture cleared");
    return p.text;
  });
}

// The steps build on each other: the name is set before any selection, the default is chosen
// before a client attaches, and it is cleared before the failing digitizer can take its place.
TEST(Digitizer, DefaultIsChosenByNameAttachedAndForgotten) {
  run_in_fresh_process([] {
    Problems p;
    // With 0 as second argument a name is taken only if none is set yet; with 1 it replaces the
    // old one, and null then forgets it. The last three checks go through these cases.
    preferred_capture_device("Cam", 0);
    static const VdigiInfo wrong{attach_ok, "Scanner"};
    static const VdigiInfo cam{attach_ok, "Cam"};
    static const VdigiInfo failing{attach_fail, "Cam"};
    ClassRecord w{}, c{}, f{};
    w.descriptor = &wrong;
    c.descriptor = &cam;
    f.descriptor = &failing;
    p.expect(vdigi_default_select(&w) == STATUS_REFUSED, "wrong name refused");
    p.expect(vdigi_default_select(&c) == STATUS_OK, "named digitizer accepted");
    // This one has the right name too, so it is refused only because a default is already chosen.
    p.expect(vdigi_default_select(&f) == STATUS_REFUSED, "second refused");
    VdigiClient client;
    p.expect(vdigi_client_init(&client, nullptr) == &cam, "attached");
    p.expect(g_attached == 1 && client.device == &cam, "attach called with the device set");
    p.expect(vdigi_client_init(nullptr, nullptr) == &cam, "null client only answers");
    vdigi_default_clear();
    p.expect(vdigi_default_select(&f) == STATUS_OK, "after clearing another is accepted");
    // After a failed attach the device is null again, so a client does not keep a digitizer that
    // it could not attach to.
    p.expect(vdigi_client_init(&client, nullptr) == nullptr && client.device == nullptr,
             "failed attach: null");
    // The name survived vdigi_default_clear, which drops only the chosen digitizer. The
    // std::string makes == compare characters instead of addresses.
    p.expect(preferred_capture_device("Other", 0) == std::string("Cam"), "first name stays");
    p.expect(preferred_capture_device("Other", 1) == std::string("Other"), "replaced");
    p.expect(preferred_capture_device(nullptr, 1) == nullptr, "forgotten");
    return p.text;
  });
}

}  // namespace
