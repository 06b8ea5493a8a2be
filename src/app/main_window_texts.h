#pragma once

// The fixed texts of the main window: the usage notes and the change history, one line each.
namespace pagefold::app {

inline constexpr const char* kUsageNotes[] = {
    "1.压缩因子范围0-1000,值越大，生成的文件就越大，质量就越好",
    "2.默认黑白图像压缩为jbig2格式pdf(否则生成G4FAX "
    "TIFF格式pdf),灰度图像彩色图像压缩为jpeg2000格式pdff(否则生成jpeg格式pdf)",
    "3.支持图像类型:*.tif;*.gif;*.jpg;*.pcx;*.bmp;*.ico;*.cur;*.png;*.dcm;*.wmf;*.emf;*.tga;*.pxm;*"
    ".wbmp;*.jp2;*.j2k;*.dcx;*.crw;*.psd;*.iev;*.lyr;*.all;*.wdp;*.avi;*.mpg;*.wmv",
    "4.支持批量转换",
    "5.生成pdf大小小于或等于原图像大小，判为合格；否则判为不合格",
    "8.文字红色复选框选中,可以把ocr识别的文字在pdf中显示出来，可以看ocr识别效果",
    "9.无须管理员权限运行，无须其他dll/activex支持，无须安装无须安装Adobe pdf Reader",
    "10.多个图像文件转换为一个pdf文件，先把多个图像转换成一个多页tif,"
    "然后再把这多页tif转换为pdf即可",
};

inline constexpr const char* kChangeHistory[] = {
    "2020-06-17增加合成多页TIF功能",
    "2019-03-04发布2.01版，实现双层pdf的生成",
    "2019-02-27发布2.0版，支持生成jpeg2000/jbig2格式pdf",
    "2011-10-27发布1.0版，实现了bmp/jpg/tiff等图片到pdf的转换",
};

}  // namespace pagefold::app
