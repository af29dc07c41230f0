// The PNG pixel decoder on Windows: the system's own imaging component (WIC), converted to
// straight 8-bit RGBA.
#define WIN32_LEAN_AND_MEAN
#include <wincodec.h>
#include <windows.h>

#include "kit/core/backend.h"

namespace {

// Releases a COM interface when it goes out of scope.
template <typename T>
struct Held {
    T* p = nullptr;
    ~Held() {
        if (p != nullptr) {
            p->Release();
        }
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

}  // namespace

namespace kit {

bool DecodePngPixels(const std::uint8_t* bytes, std::size_t size, DecodedPixels* out) {
    // Once per thread; a thread that already has COM in another mode still gets WIC.
    static const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    static_cast<void>(com);
    if (size > 0xffffffffu) {
        return false;
    }
    Held<IWICImagingFactory> factory;
    Held<IWICStream> stream;
    Held<IWICBitmapDecoder> decoder;
    Held<IWICBitmapFrameDecode> frame;
    Held<IWICFormatConverter> converter;
    UINT width = 0;
    UINT height = 0;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&factory.p))) ||
        FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(size))) ||
        FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand,
                                                &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&width, &height)) ||
        FAILED(factory->CreateFormatConverter(&converter)) ||
        // Straight alpha: the premultiplied formats would change every partly clear pixel.
        FAILED(converter->Initialize(frame.p, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone,
                                     nullptr, 0.0, WICBitmapPaletteTypeCustom))) {
        return false;
    }
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    const UINT stride = width * 4;
    return SUCCEEDED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(out->rgba.size()),
                                           out->rgba.data()));
}

}  // namespace kit
