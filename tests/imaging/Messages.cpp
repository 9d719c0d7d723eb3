// The message table: its shape, the placeholder rules, the languages and the exception family.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "imaging/PGraphic.h"

namespace {

// Switches the message language for one test and back.
class LanguageScope {
public:
  explicit LanguageScope(uint8_t Language) : FOld(PGLanguage) { PGLanguage = Language; }
  ~LanguageScope() { PGLanguage = FOld; }

private:
  uint8_t FOld;
};

}  // namespace

TEST(Messages, TableRowsAreNumberedByPosition) {
  EXPECT_NO_THROW(CheckPGLangStrEntries());
  for (int i = 0; i < PGLangStrCount; ++i) {
    EXPECT_EQ(PGLangStrEntries[i].Number, i);
    for (int lang = 0; lang < PGLanguageCount; ++lang) {
      ASSERT_NE(PGLangStrEntries[i].Texts[lang], nullptr);
      std::string text = PGLangStrEntries[i].Texts[lang];
      if (i == 0 || i == 84) EXPECT_EQ(text, "") << i << " " << lang;
      else if (lang == 7) EXPECT_EQ(text, i == 25 ? "Image files" : "") << i;
      else EXPECT_NE(text, "") << i << " " << lang;
    }
  }
}

TEST(Messages, TextsInTwoLanguages) {
  struct Case { uint8_t Language; int Row; const char* Text; } cases[] = {
      {0, 1, "X, Y index out of range"},
      {0, 6, "Unknown file format"},
      {0, 18, "The graphic cannot be saved with to a %S1 file with the current color resolution (%S2)"},
      {0, 31, "%S1 failed"},
      {0, 32, "Unexpected end of file"},
      {0, 82, "\xB1"},
      {0, 83, "\xB0"},
      {1, 1, "X, Y Index au\xDF" "erhalb des zul\xE4ssigen Bereiches"},
      {1, 6, "Unbekanntes Dateiformat"},
      {1, 28, "Warnung"},
      {1, 43, "Abbruch"},
      {2, 6, "Format de fichier inconnu"},
      {2, 46, "V"},
      {2, 51, "J"},
      {2, 57, "T"},
      {2, 56, "Filtre TSL"},
      {2, 60, "Filtre TSV"},
      {2, 64, "RVB"},
      {3, 19, "Onbekende bestand extensie"},
      {4, 28, "Atenci\xF3n"},
      {5, 1, "X,Y index overskrider gr\xE6nsev\xE6rdi"},
      {6, 43, "Annulla"},
  };
  for (const auto& c : cases) {
    LanguageScope scope(c.Language);
    EXPECT_EQ(GetPGMessage(c.Row), c.Text) << int(c.Language) << " " << c.Row;
  }
}

TEST(Messages, ColourResolutionWarningJoinsTwoSentences) {
  EXPECT_EQ(GetPGMessage3(17, "Bitmap", "16.7 million colors", "256 colors"),
            "The graphic cannot be saved to a Bitmap file with the current color resolution "
            "(16.7 million colors).\r\rThe graphic will be saved with a different color resolution "
            "(256 colors).");
  LanguageScope german(1);
  EXPECT_EQ(GetPGMessage3(17, "Bitmap", "A", "B"),
            "Die Grafik kann nicht mit der augenblicklichen Farbaufl\xF6sung (A) in eine Bitmap Datei "
            "gespeichert werden.\r\rDie Grafik wird mit einer anderen Aufl\xF6sung (B) gespeichert.");
}

TEST(Messages, PlaceholderRules) {
  EXPECT_EQ(GetPGMessage1(19, "xyz"), "Unknown file extension \"xyz\"");
  {
    LanguageScope dutch(3);  // the Dutch text has no placeholder: nothing is inserted
    EXPECT_EQ(GetPGMessage1(19, "xyz"), "Onbekende bestand extensie");
  }
  // Only the first "%S1" is replaced; one that arrives with S1 is left for nobody.
  EXPECT_EQ(GetPGMessage1(7, "%S1"), "%S1 invalid");
  // Replacements run in placeholder order: a "%S2" inside S1 is taken by the second step.
  EXPECT_EQ(GetPGMessage2(18, "%S2", "X"),
            "The graphic cannot be saved with to a X file with the current color resolution (%S2)");
  EXPECT_EQ(GetPGMessage2(31, "A", "B"), "A failed");
}

TEST(Messages, UnknownLanguageOrRowGivesEmptyText) {
  {
    LanguageScope scope(8);
    EXPECT_EQ(GetPGMessage(6), "");
  }
  EXPECT_EQ(GetPGMessage(85), "");
  EXPECT_EQ(GetPGMessage(-1), "");
}

TEST(Messages, ExceptionFamily) {
  struct Case { std::shared_ptr<Exception> E; const char* Name; } cases[] = {
      {std::make_shared<EPixelGraphic>("a"), "EPixelGraphic"},
      {std::make_shared<EPGXYIndexOutOfRange>("a"), "EPGXYIndexOutOfRange"},
      {std::make_shared<EPGNoPalette>("a"), "EPGNoPalette"},
      {std::make_shared<EPGInvalidPaletteIndex>("a"), "EPGInvalidPaletteIndex"},
      {std::make_shared<EPGEmpty>("a"), "EPGEmpty"},
      {std::make_shared<EPGCanWriteResolutionsEmpty>("a"), "EPGCanWriteResolutionsEmpty"},
      {std::make_shared<EPGCannotWriteColorRes>("a"), "EPGCannotWriteColorRes"},
      {std::make_shared<EPGFileFormatWritersEmpty>("a"), "EPGFileFormatWritersEmpty"},
      {std::make_shared<EPGUnknownExtension>("a"), "EPGUnknownExtension"},
      {std::make_shared<EPGUnknownFileFormat>("a"), "EPGUnknownFileFormat"},
      {std::make_shared<EPGUnknownClipboardFormat>("a"), "EPGUnknownClipboardFormat"},
      {std::make_shared<EPGBMPFileFormatReader>("a"), "EPGBMPFileFormatReader"},
      {std::make_shared<EPGJPGFileFormatReaderWriter>("a"), "EPGJPGFileFormatReaderWriter"},
      {std::make_shared<EPGPNGFileFormatReaderWriter>("a"), "EPGPNGFileFormatReaderWriter"},
      {std::make_shared<EPGPCXFileFormatReader>("a"), "EPGPCXFileFormatReader"},
      {std::make_shared<EPGPxMFileFormatReader>("a"), "EPGPxMFileFormatReader"},
      {std::make_shared<EPGPxMFileFormatWriter>("a"), "EPGPxMFileFormatWriter"},
      {std::make_shared<EPGTGAFileFormatReader>("a"), "EPGTGAFileFormatReader"},
      {std::make_shared<EPGTIFFileFormatReader>("a"), "EPGTIFFileFormatReader"},
      {std::make_shared<EPGTIFFileFormatWriter>("a"), "EPGTIFFileFormatWriter"},
      {std::make_shared<EPGInvalidBitCountNum>("a"), "EPGInvalidBitCountNum"},
      {std::make_shared<EPGInvalidSize>("a"), "EPGInvalidSize"},
      {std::make_shared<EPGFilter>("a"), "EPGFilter"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.E->ClassName(), c.Name);
    EXPECT_NE(dynamic_cast<const EPixelGraphic*>(c.E.get()), nullptr) << c.Name;
    EXPECT_EQ(c.E->Message, "a");
  }
}

TEST(Messages, ImageErrorsCarryTheCurrentLanguage) {
  LanguageScope german(1);
  TPixelGraphic img;
  try {
    img.SetSize(-1, 1, bc8Bit);
    ADD_FAILURE();
  } catch (const EPGInvalidSize& e) {
    EXPECT_EQ(e.Message, "Negative Breite");
  }
}
