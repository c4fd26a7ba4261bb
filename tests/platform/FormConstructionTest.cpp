// Components and the two-phase construction of forms: ownership and destruction order,
// AfterConstruction exactly once, forms that skipped it, and the form resource of each class.
#include "RecordingForm.h"

#include <memory>
#include <string>
#include <vector>

namespace {

class TTracked : public TComponent {
public:
    // The list is held by reference and written to in the destructor, so it must outlive every
    // component that records into it; the tests declare it before they create the root.
    TTracked(TComponent *Owner, std::string Name, std::vector<std::string> &Destroyed)
        : TComponent(Owner), FName(std::move(Name)), FDestroyed(Destroyed) {}
    // This body runs before the base class's destructor, so an owner's name is recorded ahead of
    // the names of the components it takes down with it.
    ~TTracked() override { FDestroyed.push_back(FName); }

private:
    std::string FName;
    std::vector<std::string> &FDestroyed;
};

TEST(ComponentTest, OwnerDestroysItsComponentsNewestFirstWithTheirOwn) {
    std::vector<std::string> Destroyed;
    auto *Root = new TTracked(nullptr, "root", Destroyed);
    new TTracked(Root, "a", Destroyed);
    auto *B = new TTracked(Root, "b", Destroyed);
    new TTracked(B, "b1", Destroyed);
    new TTracked(Root, "c", Destroyed);
    delete Root;
    // Root was given a, b and c in that order. Its own name comes first, then c, then b followed
    // at once by its own b1, and a, the oldest, last.
    const std::vector<std::string> Expected = {"root", "c", "b", "b1", "a"};
    EXPECT_EQ(Destroyed, Expected);
}

TEST(ComponentTest, ComponentDestroyedFirstLeavesItsOwner) {
    std::vector<std::string> Destroyed;
    auto *Root = new TTracked(nullptr, "root", Destroyed);
    new TTracked(Root, "a", Destroyed);
    auto *B = new TTracked(Root, "b", Destroyed);
    EXPECT_EQ(B->Owner(), Root);
    // Deleting b must also take it off the root's list, or deleting the root would destroy it a
    // second time. The name b therefore appears once, ahead of the root's.
    delete B;
    delete Root;
    const std::vector<std::string> Expected = {"b", "root", "a"};
    EXPECT_EQ(Destroyed, Expected);
}

class TCountingForm : public TForm {
public:
    using TForm::TForm;
    // The count goes up only after the base call returns, so a call that the base rejects by
    // throwing leaves Runs as it was.
    void AfterConstruction() override {
        TForm::AfterConstruction();
        ++Runs;
    }
    int Runs = 0;
};

class TForgetfulForm : public TForm {
public:
    using TForm::TForm;
    void AfterConstruction() override {} // does not call its base
};

TEST(FormConstructionTest, NewFormRunsAfterConstructionOnce) {
    const auto Form = TestSupport::MakeForm<TCountingForm>();
    EXPECT_EQ(Form->Runs, 1);
    EXPECT_TRUE(Form->Constructed());
}

TEST(FormConstructionTest, SecondAfterConstructionThrows) {
    const auto Form = TestSupport::MakeForm<TCountingForm>();
    EXPECT_THROW(Form->AfterConstruction(), Exception);
}

TEST(FormConstructionTest, OverrideThatSkipsItsBaseMakesNewFormThrow) {
    EXPECT_THROW(NewForm<TForgetfulForm>(nullptr), Exception);
}

TEST(FormConstructionTest, FormMadeWithBareNewRefusesItsWindow) {
    // The form has no owner, so the smart pointer alone deletes it.
    const std::unique_ptr<TCountingForm> Form(new TCountingForm(nullptr));
    EXPECT_FALSE(Form->Constructed());
    EXPECT_THROW(Form->Handle(), Exception);
    EXPECT_FALSE(Form->HandleAllocated());
}

// Inherits the recording form's resource.
class TDerivedForm : public TRecordingForm {
public:
    using TRecordingForm::TRecordingForm;
};

// Makes a form of another class while it is being constructed.
class TParentForm : public TForm {
public:
    // The child is made in the initializer list, before KeysSeen and KeyInHook are initialized and
    // before the constructor's body. This form becomes its owner, so Child is a plain pointer that
    // is not deleted here.
    explicit TParentForm(TComponent *Owner) : TForm(Owner), Child(NewForm<TRecordingForm>(this)) {}

    static const TFormResource &FormResource() {
        static const TFormResource Resource = [] {
            TFormResource R;
            R.Left = 10;
            R.Width = 320;
            R.Caption = "Rodzic";
            R.KeyPreview = true;
            R.OnKeyDown = KeyHandler(&TParentForm::FormKeyDown);
            // The name is wrapped in AnsiString so that the stored value holds that type, which
            // the test asks for with std::get; a different alternative would make it throw.
            R.StoredProperties = {{"Zoom", 1.5}, {"Name", AnsiString("widok")}};
            return R;
        }();
        return Resource;
    }

    // Key is a reference: the original code goes into KeysSeen, then the replacement travels back
    // to the caller.
    void FormKeyDown(TObject *Sender, WORD &Key, TShiftState) {
        KeysSeen.push_back(Key);
        EXPECT_EQ(Sender, this);
        Key = VK_ESCAPE;
    }

    TRecordingForm *Child;
    std::vector<WORD> KeysSeen;
    WPARAM KeyInHook = 0;

protected:
    // The base handles the message first, so WParam is read after OnKeyDown has run. For a 'Z'
    // key-down KeysSeen gets 'Z' while KeyInHook gets VK_ESCAPE.
    void WndProc(TMessage &Message) override {
        TForm::WndProc(Message);
        if (Message.Msg == WM_KEYDOWN)
            KeyInHook = Message.WParam;
    }
};

TEST(FormResourceTest, EachFormTakesItsOwnClasssResourceOrItsBasesOne) {
    const auto Parent = TestSupport::MakeForm<TParentForm>();
    EXPECT_EQ(Parent->Caption(), "Rodzic");
    EXPECT_EQ(Parent->Left(), 10);
    EXPECT_EQ(Parent->Width(), 320);
    EXPECT_TRUE(Parent->KeyPreview);
    // The form made inside its constructor has its own, and belongs to it.
    EXPECT_EQ(Parent->Child->Caption(), TRecordingForm::FormResource().Caption);
    EXPECT_EQ(Parent->Child->Width(), TRecordingForm::FormResource().Width);
    EXPECT_EQ(Parent->Child->Owner(), Parent.get());

    // TDerivedForm declares no FormResource, so the name resolves to the one inherited from
    // TRecordingForm.
    const auto Derived = TestSupport::MakeForm<TDerivedForm>();
    EXPECT_EQ(Derived->Caption(), TRecordingForm::FormResource().Caption);
    EXPECT_FALSE(Derived->KeyPreview);
    EXPECT_FALSE(Derived->OnKeyDown);
}

TEST(FormResourceTest, KeyHandlerAndStoredValuesOfTheResourceReachTheForm) {
    const auto Parent = TestSupport::MakeForm<TParentForm>();
    Parent->Perform(WM_KEYDOWN, 'Z', 0);
    EXPECT_EQ(Parent->KeysSeen, std::vector<WORD>{'Z'});
    EXPECT_EQ(Parent->KeyInHook, VK_ESCAPE);

    const TFormResource &Resource = TParentForm::FormResource();
    // Stored answers with a pointer, null for an unknown name, so the assertion has to stop the
    // test before the value is dereferenced.
    ASSERT_NE(Resource.Stored("Zoom"), nullptr);
    EXPECT_EQ(std::get<double>(*Resource.Stored("Zoom")), 1.5);
    ASSERT_NE(Resource.Stored("Name"), nullptr);
    EXPECT_EQ(std::get<AnsiString>(*Resource.Stored("Name")), "widok");
    EXPECT_EQ(Resource.Stored("Missing"), nullptr);
}

} // namespace
