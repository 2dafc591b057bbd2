// velk_daq_getdata: a cursor over one result list, the decoded channel
// entries of one aligned event as a reader's get_data (or the facade's
// GetData) delivers them. It selects one entry at a time (the current
// channel), works out its generation and kind of data, and offers typed
// accessors and prints.
//
// Lifetimes. The cursor owns nothing it points into: every header, data,
// name-value and pixel pointer it hands out points into the reader's memory
// and is valid until that reader's next get_data or clean_up (and only while
// the list given to SetRes/SetRes_2024 lives). Texts it hands out (PropName,
// GetChanInfo's and GetValNamChan's names, GetValNamPrm's comment) are
// NUL-terminated copies held by the cursor, valid until the next selection,
// SetRes, SetRes_2024 or Clean. Float arrays from ConvertImage belong to the
// cursor: the newest stays valid until Clean or destruction, the earlier
// ones until the next SetRes or SetRes_2024.
//
// Results: selections answer the new channel's PropType (2 to 5), 0 when
// there is no such channel, or a negative code: -1 precondition failed, -2
// no event header or no data, -3 no server-block header, -4 no channel
// header, -10 SetProp precondition, -11 empty list or no such name, -12 no
// list. Boolean accessors answer true for failure; float accessors 0.0.
// Output arguments given as null are skipped (GetString's length excepted).
// One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "velk_daq_records.h"

struct velk_getdata_access;
struct velk_getdata_select;

class velk_daq_getdata {
public:
    explicit velk_daq_getdata(bool set_data_2024 = false);
    ~velk_daq_getdata();
    velk_daq_getdata(const velk_daq_getdata&) = delete;
    velk_daq_getdata& operator=(const velk_daq_getdata&) = delete;

    bool is_data_2024() const { return data_2024; }
    void set_data_2024(bool on);
    // Back to the constructed state (reading 2024 lists when asked), after
    // releasing the converted images.
    void Clean(bool set_data_2024 = false);

    // Adopt a legacy/2010 list (SetRes) or a 2024 list (SetRes_2024), select
    // channel 0 and count the channels of each kind afresh. Nchan, or -12 (no
    // list), -11 (empty list), -1 (a list of the other kind than the cursor
    // reads), or SetHead's code. Releases the arrays of earlier ConvertImage
    // calls but the newest. The list is not owned and must outlive its use
    // here.
    int SetRes(std::vector<velk_channel_entry_long*>* res);
    int SetRes_2024(std::vector<velk_channel_entry_long_2024*>* res);
    // Sets up the channel at GetChanNumb(); 0 or a negative code. On failure
    // Status is 0 and every header, data and name pointer is absent. An index
    // outside the list throws std::out_of_range.
    int SetHead();

    int SetChan(int ich);
    int SetNextChan();
    int SetFast(int ich);
    int SetSlow(int ich);
    int SetImage(int ich);
    int SetFastNext();
    int SetSlowNext();
    int SetImageNext();
    int SetProp(const char* propname);  // first entry of that name
    // The entry of the channel the reader was asked for k-th, by `index`:
    // the request index of each entry of the adopted list, as the reader's
    // get_request_indices() gives it for the same get_data (not owned).
    // PropType, 0 when the event does not hold that channel (the selection
    // stays), -12 without an index of the list's length, or SetHead's code.
    int SetRequest(int k, const std::vector<int32_t>* index);

    std::vector<velk_channel_entry_long*>* GetRes() const { return Res; }
    std::vector<velk_channel_entry_long_2024*>* GetRes_2024() const { return Res2024; }
    int GetStatus() const { return Status; }
    int Get_NFast() const { return NFast; }
    int Get_NSlow() const { return NSlow; }
    int Get_NImage() const { return NImage; }
    int GetNchan() const { return Nchan; }
    int GetChanNumb() const { return Ichan; }
    const char* GetPropName() const { return PropName; }
    int GetPropType() const { return PropType; }
    int GetChanType() const { return ChanType; }
    int GetNmemb() const { return Nmemb; }
    const velk_eventheader* GetEventHead() const { return EventHeader; }
    const velk_eventheader_2024* GetEventHead_2024() const { return EventHeader_2024; }
    const velk_serv_block_head* GetServBlockHead() const { return SrvbHeader; }
    const velk_serv_block_head_2010* GetServBlockHead_2010() const { return SrvbHeader_2010; }
    const velk_serv_block_head_2024* GetServBlockHead_2024() const { return SrvbHeader_2024; }
    const velk_serv_block_subhead* GetChanHead() const { return ChanHeader; }
    const velk_serv_block_subhead_2010* GetChanHead_2010() const { return ChanHeader_2010; }
    const unsigned char* GetData() const { return Data; }
    const float* GetImageFloat() const { return ImageFloat; }
    int GetDataType() const { return DataType & 0xffff; }
    // The device block's type code that subchannel extraction keeps in the
    // upper 16 bits of the channel's dtype; 0 for a channel read whole.
    int GetDeviceType() const { return int(uint32_t(DataType) >> 16); }

    // Members: index of the member of that name, or -1; name of member imb
    // (a static text), or null.
    int GetMembNumb(const char* name);
    const char* GetMembName(int imb);

    // The event of the whole list: the first fast event newer than every slow
    // event before it, else the newest slow event. 0 or -1.
    int GetEventInfo(uint32_t* num, int* evtype, uint32_t* len, uint32_t* tup, uint32_t* tlow, uint32_t* status,
                     uint32_t* nsvrb);
    int GetEventInfo_2024(uint64_t* num, int* evtype, uint32_t* len, uint32_t* tup, uint32_t* tlow,
                          uint32_t* status, uint32_t* nsvrb);
    int GetServBlockInfo(uint32_t* tup, uint32_t* tlow, int* ltot, int* mpulse, uint32_t* tmask, uint32_t* status,
                         uint32_t* nchan);
    int GetServBlockInfo_2024(uint32_t* tup, uint32_t* tlow, int* ltot, uint64_t* mpulse, uint32_t* tmask,
                              uint32_t* status, uint32_t* nchan);
    int GetChanInfo(const char** name, uint32_t* dtype, uint32_t* error, uint32_t* ldata);

    // Text data of a legacy channel; *len its length within the data (the
    // text is terminated only when shorter than the data). Null on failure.
    const char* GetString(int unused, int* len);
    // Update block: value, status, time (seconds). False on success.
    bool GetSlowPrm(float* dt, int* sts, int64_t* tml);
    // Name-value block: the block, id, comment, entry count (bounded by the
    // entries present) and first entry. False on success.
    bool GetValNamPrm(const velk_name_value_block** blk, int* id, const char** comment, int* ndata,
                      const velk_name_value_channel** data);
    bool GetValNamChan(const char** name, float* dt, int imb);
    float GetSingle(int imb);

    // First sample of member memb; its element type is GetDescr() (2010 and
    // 2024) or the single type of GetDataType() (legacy). Null on failure.
    const void* GetSpect(int memb);
    int GetSpectPar(float* start, float* inc, float* mean, int* ndata, int ch, int* groups, int* groups_inc,
                    velk_spect_statistics_2010* stat);
    // Sample i of member imb converted to float; 0.0 when out of range.
    float GetSpectVal(int imb, int i);
    int GetRoiPar(const void** blk, float* start, float* inc, float* mean, int* ndata, int ch);
    // One call for a value or a spectrum; 0, or -1, -2, 2, 3, 4.
    int GetDataPtrs(const char* name, float* dt, const void** arr, int subchan);
    // Element type code of the samples (2010 and 2024); -1 legacy, -2 no data.
    int GetDescr();

    // Images (types 13 and 27). -2 without data or without a whole frame
    // head, -1 for other types.
    int GetImagePar(uint32_t* nframe, int* compr, int* bpp, int* len);
    int GetImageSize(int* xstart, int* xinc, int* nx, int* ystart, int* yinc, int* ny);
    const velk_image_ext_frame_head* GetImageHeader();
    const unsigned char* GetImage();
    // The image as nx × ny floats (row after row), or null when its head is
    // inconsistent with the bytes present. Owned by the cursor (see above).
    const float* ConvertImage();
    // Element (ix, iy) of the last converted image; 0.0 outside it.
    float GetImageVal(int ix, int iy);

    void PrintEvent();
    void PrintProp(int ich);

private:
    friend struct velk_getdata_access;  // the implementation's shared helpers
    friend struct velk_getdata_select;
struct velk_getdata_select;

    void clear_current();
    void forget_list();
    void release_images();
    void keep_newest_image();

    int Status = 0;
    std::vector<velk_channel_entry_long*>* Res = nullptr;
    std::vector<velk_channel_entry_long_2024*>* Res2024 = nullptr;
    bool data_2010 = true;
    bool data_2024 = false;
    int Nchan = 0;
    int NFast = 0, NSlow = 0, NImage = 0;
    int Ichan = 0;
    int Nptr = 1;
    int Nmemb = 0;
    int DataType = 0;
    int PropType = 0;
    int ChanType = 0;
    const char* PropName = nullptr;
    const velk_eventheader* EventHeader = nullptr;
    const velk_eventheader_2024* EventHeader_2024 = nullptr;
    const velk_serv_block_head* SrvbHeader = nullptr;
    const velk_serv_block_subhead* ChanHeader = nullptr;
    const velk_serv_block_head_2010* SrvbHeader_2010 = nullptr;
    const velk_serv_block_subhead_2010* ChanHeader_2010 = nullptr;
    const velk_serv_block_head_2024* SrvbHeader_2024 = nullptr;
    const unsigned char* Data = nullptr;
    float ImageXstart = 0, ImageXinc = 0;
    int ImageNx = 0;
    float ImageYstart = 0, ImageYinc = 0;
    int ImageNy = 0;
    const float* ImageFloat = nullptr;

    std::vector<std::unique_ptr<float[]>> images_;  // the ConvertImage arrays of the list, and the newest before it
    char prop_name_[257] = {};
    char chan_name_[257] = {};
    char member_text_[81] = {};  // GetValNamChan's name
    char comment_[81] = {};      // GetValNamPrm's comment
};
