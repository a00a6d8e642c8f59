#pragma once

// A few-KB video written by hand for the tests and the screenshot window: nothing downloaded.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>

#include <algorithm>

namespace TinyVideo {

namespace detail {

inline void put32(QByteArray &out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

inline void put16(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xff));
    out.append(char(value >> 8));
}

inline QByteArray chunk(const char *fourcc, const QByteArray &data)
{
    QByteArray out(fourcc, 4);
    put32(out, quint32(data.size()));
    out.append(data);
    if (data.size() % 2)
        out.append('\0');
    return out;
}

inline QByteArray list(const char *type, const QByteArray &data)
{
    return chunk("LIST", QByteArray(type, 4) + data);
}

} // namespace detail

// A one-second Motion-JPEG AVI of `frames` frames of `size`, each a solid colour with a bar that
// moves: what the media framework's common plugins decode.
inline QByteArray motionJpegAvi(int frames = 10, QSize size = QSize(64, 48))
{
    using namespace detail;
    const int width = size.width();
    const int height = size.height();
    QList<QByteArray> jpegs;
    for (int i = 0; i < frames; ++i) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 30 % 360, 160, 200));
        const int bar = std::max(4, width / 8);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < bar; ++x)
                image.setPixel(
                    (i * (width - bar) / std::max(1, frames - 1) + x) % width, y, qRgb(255, 255, 255));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        jpegs << bytes;
    }

    QByteArray avih;
    put32(avih, 1000000 / frames); // microseconds per frame
    put32(avih, 0);
    put32(avih, 0);
    put32(avih, 0x10); // has an index
    put32(avih, quint32(frames));
    put32(avih, 0);
    put32(avih, 1); // streams
    put32(avih, 0);
    put32(avih, width);
    put32(avih, height);
    for (int i = 0; i < 4; ++i)
        put32(avih, 0);

    QByteArray strh("vidsMJPG", 8);
    put32(strh, 0);
    put16(strh, 0);
    put16(strh, 0);
    put32(strh, 0);
    put32(strh, 1); // scale
    put32(strh, quint32(frames)); // rate: frames a second
    put32(strh, 0);
    put32(strh, quint32(frames)); // length
    put32(strh, 0);
    put32(strh, 0xffffffff);
    put32(strh, 0);
    put16(strh, 0);
    put16(strh, 0);
    put16(strh, width);
    put16(strh, height);

    QByteArray strf;
    put32(strf, 40);
    put32(strf, width);
    put32(strf, height);
    put16(strf, 1);
    put16(strf, 24);
    strf.append("MJPG", 4);
    put32(strf, width * height * 3);
    for (int i = 0; i < 4; ++i)
        put32(strf, 0);

    QByteArray movi;
    QByteArray index;
    for (const QByteArray &jpeg : std::as_const(jpegs)) {
        index.append("00dc", 4);
        put32(index, 0x10); // key frame
        put32(index, quint32(4 + movi.size())); // from the "movi" tag
        put32(index, quint32(jpeg.size()));
        movi.append(chunk("00dc", jpeg));
    }

    const QByteArray body = QByteArray("AVI ", 4)
        + list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)))
        + list("movi", movi) + chunk("idx1", index);
    return chunk("RIFF", body);
}

} // namespace TinyVideo
