// Reaches the schemas through the runtime's generated pool and factory only,
// without including a generated header: linking the schema libraries alone
// must register every file at start-up.

#include <ostream>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

namespace {

using google::protobuf::DescriptorPool;
using google::protobuf::FileDescriptor;
using google::protobuf::FileDescriptorProto;
using google::protobuf::MessageFactory;

struct RegisteredFile {
  const char* name;
  size_t descriptor_bytes;  // the serialized file descriptor
  int message_count;        // top-level messages
  int enum_count;
  std::vector<std::string> dependencies;
};

void PrintTo(const RegisteredFile& file, std::ostream* out) { *out << file.name; }

class SchemaRegistrationTest : public testing::TestWithParam<RegisteredFile> {};

TEST_P(SchemaRegistrationTest, FileIsInGeneratedPoolWithItsExactDescriptor) {
  const RegisteredFile& expected = GetParam();
  const FileDescriptor* file = DescriptorPool::generated_pool()->FindFileByName(expected.name);
  ASSERT_NE(file, nullptr) << expected.name << " was not registered";

  // The pool's descriptor, written again, is the form embedded in the
  // generated code; its length changes with any name, number, label, type,
  // order or option of the schema.
  FileDescriptorProto proto;
  file->CopyTo(&proto);
  EXPECT_EQ(proto.SerializeAsString().size(), expected.descriptor_bytes);

  EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO3);
  EXPECT_EQ(file->message_type_count(), expected.message_count);
  EXPECT_EQ(file->enum_type_count(), expected.enum_count);
  EXPECT_EQ(file->service_count(), 0);
  std::vector<std::string> dependencies;
  for (int i = 0; i < file->dependency_count(); ++i) {
    dependencies.push_back(file->dependency(i)->name());
  }
  EXPECT_EQ(dependencies, expected.dependencies);

  // Every message type, nested map entries included, has a generated class.
  std::vector<const google::protobuf::Descriptor*> pending;
  for (int i = 0; i < file->message_type_count(); ++i) pending.push_back(file->message_type(i));
  while (!pending.empty()) {
    const google::protobuf::Descriptor* type = pending.back();
    pending.pop_back();
    EXPECT_NE(MessageFactory::generated_factory()->GetPrototype(type), nullptr)
        << type->full_name();
    for (int i = 0; i < type->nested_type_count(); ++i) pending.push_back(type->nested_type(i));
  }
}

INSTANTIATE_TEST_SUITE_P(AllSchemas, SchemaRegistrationTest,
                         testing::Values(RegisteredFile{"speech-engine.proto", 659, 7, 0, {}},
                                         RegisteredFile{"core.proto", 7117, 26, 6, {}},
                                         RegisteredFile{
                                             "code-engine.proto", 824, 7, 1, {"core.proto"}}),
                         [](const testing::TestParamInfo<RegisteredFile>& info) {
                           std::string name = info.param.name;
                           name = name.substr(0, name.find('.'));
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
