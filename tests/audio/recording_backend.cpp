// The recording sound back-end double.
#include "recording_backend.h"

#include <algorithm>
#include <sstream>

namespace audiotest {

namespace {

// Lives outside the back-end, so answers can be set before one is created and calls read after it
// is destroyed.
BackendRecord record;

// Sound ids count up from 7 and channel ids from 101, apart from each other and from the group's
// 55, so the recorded text shows which kind of id a call was given.
constexpr ofSoundId kFirstSound = 7;
constexpr ofChannelId kFirstChannel = 101;
constexpr ofChannelGroupId kMasterGroup = 55;

// Joins the name and arguments with single spaces in default stream format: setChannelVolume on
// channel 101 at 0.5f becomes "setChannelVolume 101 0.5", and 1.0f is written as "1".
template <typename... Args>
void note(const char* name, Args... args) {
  std::ostringstream line;
  line << name;
  ((line << ' ' << args), ...);
  record.calls.push_back(line.str());
}

class RecordingBackend : public ofSoundBackend {
 public:
  void initialise(int channelCount, unsigned flags) override {
    ++record.initialised;
    record.initChannels = channelCount;
    record.initFlags = flags;
    note("initialise", channelCount, flags);
  }
  ofChannelGroupId masterGroup() override {
    ++record.masterGroupQueries;
    note("masterGroup");
    return kMasterGroup;
  }
  void close() override {
    ++record.closed;
    note("close");
  }
  void service() override { note("service"); }
  void outputSpectrum(float* values, int count, int outputChannel) override {
    record.spectrumCounts.push_back(count);
    note("outputSpectrum", count, outputChannel);
    std::fill(values, values + count, record.spectrumValue);
  }
  // A failed load yields id 0 and uses up no number: success, failure, success gives 7, 0, 8.
  int loadSound(const std::string& path, ofSoundLoadMode mode, ofSoundId* sound) override {
    note("loadSound", path, mode == ofSoundLoadMode::Stream ? "stream" : "sample");
    *sound = record.loadResult == kSoundResultOk ? nextSound_++ : 0;
    return record.loadResult;
  }
  uint32_t soundLength(ofSoundId sound) override {
    note("soundLength", sound);
    return record.length;
  }
  void releaseSound(ofSoundId sound) override { note("releaseSound", sound); }
  ofChannelId startSound(ofSoundId sound, bool paused) override {
    note("startSound", sound, paused ? "paused=1" : "paused=0");
    return nextChannel_++;
  }
  void stopChannel(ofChannelId c) override { note("stopChannel", c); }
  // One preset answer for all channels; startSound and stopChannel do not change it.
  bool channelPlaying(ofChannelId c) override {
    note("channelPlaying", c);
    return record.playing;
  }
  void setChannelVolume(ofChannelId c, float v) override { note("setChannelVolume", c, v); }
  void setChannelPan(ofChannelId c, float p) override { note("setChannelPan", c, p); }
  void setChannelFrequency(ofChannelId c, float f) override { note("setChannelFrequency", c, f); }
  // Returns the preset value, not what setChannelFrequency was last given.
  float channelFrequency(ofChannelId c) override {
    note("channelFrequency", c);
    return record.frequency;
  }
  void setChannelPaused(ofChannelId c, bool p) override { note("setChannelPaused", c, int(p)); }
  void setChannelLoop(ofChannelId c, ofLoopMode m) override {
    note("setChannelLoop", c, m == ofLoopMode::Normal ? "normal" : "off");
  }
  void setChannelPosition(ofChannelId c, uint32_t frame) override { note("setChannelPosition", c, frame); }
  uint32_t channelPosition(ofChannelId c) override {
    note("channelPosition", c);
    return record.position;
  }
  void stopGroup(ofChannelGroupId g) override { note("stopGroup", g); }
  void setGroupVolume(ofChannelGroupId g, float v) override { note("setGroupVolume", g, v); }

 private:
  // Counted per instance, so a newly created back-end starts again at 7 and 101.
  ofSoundId nextSound_ = kFirstSound;
  ofChannelId nextChannel_ = kFirstChannel;
};

std::unique_ptr<ofSoundBackend> makeRecordingBackend() {
  ++record.created;
  record.calls.push_back("create");
  return std::make_unique<RecordingBackend>();
}

}  // namespace

// The reference stays valid across resetBackendRecord(), which assigns to the same object.
BackendRecord& backendRecord() { return record; }

// Also puts the preset answers back to their defaults, so set them after the reset. The id
// counters of a live back-end carry on.
void resetBackendRecord() { record = BackendRecord{}; }

void useRecordingBackend() { ofSetSoundBackendFactory(makeRecordingBackend); }

// Matches plain text, not whole names: "setChannelP" finds pan, paused and position calls alike.
// Returns copies in call order; an empty prefix returns all.
std::vector<std::string> callsStartingWith(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& c : record.calls)
    if (c.compare(0, prefix.size(), prefix) == 0) found.push_back(c);
  return found;
}

}  // namespace audiotest
